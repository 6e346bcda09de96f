// What the assembly uses of the element records, read from el.unf in one
// pass in file order: for each record of the range that nodeElements names,
// whether it takes part and, if so, elementForce times each component of its
// direction. A node's sums are then gathered from memory in slot order.
//
// (slotSign x elementForce) x direction(k), the assembly's term, equals
// slotSign x (elementForce x direction(k)) bit for bit when slotSign is +1 or
// -1 and the product is not a NaN: rounding to nearest is symmetric in sign.
// A record whose product is a NaN (whose payload could depend on the order)
// is read afresh at each slot that names it, as is a record whose piece the
// system refused to read.
#pragma once

#include <cstdint>
#include <memory>

#include "datafiles/large_memory.h"
#include "description/table.h"

namespace vardo {

enum class ElementUse : uint8_t {
  none,        // elementState negative or elementForce 0.0: no term
  products,    // the terms are slotSign x products
  readAfresh,  // read the record at each slot that names it
};

// The element numbers that nodeElements names: how many nonzero slots, and
// the lowest and highest positive number (0, 0 when there is none).
struct NamedRecords {
  int64_t listings = 0;
  int64_t lowest = 0;
  int64_t highest = 0;
};
NamedRecords namedRecords(const Table<int32_t>& nodeElements);

struct ElementTable {
  int64_t first = 0;  // record number of entry 0
  int64_t count = 0;  // entries; with none, every record is read where it is named
  int64_t dofs = 0;   // products per entry
  LargeArray<ElementUse> use;
  LargeArray<double> products;  // count x dofs, entry by entry

  // Whether record m has an entry.
  bool holds(int64_t m) const { return static_cast<uint64_t>(m - first) < static_cast<uint64_t>(count); }
};

// Fills the table from the direct channel for the records named, or leaves
// it empty where reading each named record by itself costs less than
// reading the range (few records of a large file named), where the memory
// cannot be had, or where a record's fields do not fit in a record.
void buildElementTable(ElementTable& table, int32_t channel, int64_t dofs,
                       const NamedRecords& named);

}  // namespace vardo

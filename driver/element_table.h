// What the assembly uses of the element records, read from el.unf in one
// pass in file order: for each record of the range that nodeElements names,
// elementForce times each component of its direction. A node's sums are
// then gathered from memory in slot order.
//
// (slotSign x elementForce) x direction(k), the assembly's term, equals
// slotSign x (elementForce x direction(k)) bit for bit when slotSign is +1 or
// -1 and the product is not a NaN: rounding to nearest is symmetric in sign.
// An element that takes no part (elementState negative, elementForce 0.0)
// holds products of 0.0: a node's sum starts at +0.0 and so is never -0.0,
// and adding +0.0 or -0.0 to it changes no bit. A record whose product is a
// NaN (whose payload could depend on the order) is read afresh at each slot
// that names it, as is a record of a piece that the system refused to read;
// its first product is then the marker NaN.
#pragma once

#include <cmath>
#include <cstdint>

#include "datafiles/table.h"
#include "platform/large_memory.h"

namespace vardo {

// The element numbers that nodeElements names: how many nonzero slots, and
// the lowest and highest positive number (0, 0 when there is none).
struct NamedRecords {
  int64_t listings = 0;
  int64_t lowest = 0;
  int64_t highest = 0;
};
NamedRecords namedRecords(const Table<int32_t>& nodeElements);

struct ElementTable {
  int64_t first = 0;   // record number of entry 0
  int64_t count = 0;   // entries; with none, every record is read where it is named
  int64_t stride = 1;  // doubles per entry: dofPerNode products, at least one
  platform::LargeArray<double> products;

  // The products of record m, or nullptr where the record is to be read
  // from the file (outside the table, or marked).
  const double* productsOf(int64_t m) const {
    if (static_cast<uint64_t>(m - first) >= static_cast<uint64_t>(count)) return nullptr;
    const double* entry = products.get() + (m - first) * stride;
    return std::isnan(entry[0]) ? nullptr : entry;
  }
};

// Fills the table from the direct channel for the records named, or leaves
// it empty where reading each named record by itself costs less than
// reading the range (few records of a large file named), where the memory
// cannot be had, or where a record's fields do not fit in a record. A file
// cut short since its open ends the run (39).
void buildElementTable(ElementTable& table, int32_t channel, int64_t dofs,
                       const NamedRecords& named);

}  // namespace vardo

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

#include <bit>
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

// Where the table changes how it reads el.unf. A run uses the defaults; a
// test lowers them to reach every path with a small file.
struct ElementTableLimits {
  // Reading one record by itself (a system call and a copy) takes about as
  // long as reading this many bytes of the file in order.
  int64_t bytesPerSingleRead = 16 * 1024;
  // Up to this many records named, each is read by itself where it is named
  // if that costs less than reading the range: the table would save little.
  int64_t fewListings = 1024;
  // The file is read in pieces of at most this size: large enough that the
  // system calls cost nothing, small enough to stay in the processor's
  // cache while the piece is taken apart.
  int64_t pieceBytes = 256 * 1024;
  // Below this many bytes to read, the table is filled on one thread.
  int64_t bytesForTwoThreads = int64_t{16} << 20;
  // Records named are marked in a bit per record of the range (3 bytes for
  // 16 records with the counts) while the range is at most this many times
  // the listings; wider, they are looked up among the numbers.
  int64_t rangePerListingForBits = 32;
};

struct ElementTable {
  // Entry e holds the products of record first + e, or, where the records
  // named lie far apart, of record numbers[e] (ascending, each named once):
  // the table then holds only what is named.
  int64_t first = 0;   // the lowest record number named
  int64_t count = 0;   // entries; with none, every record is read where it is named
  int64_t stride = 1;  // doubles per entry: dofPerNode products, at least one
  platform::LargeArray<double> products;
  platform::LargeArray<int32_t> numbers;  // empty: one entry per record of the range
  // With numbers, where the range allows: bit i of the span set when record
  // first + i is named, and the entries before each 64 bits.
  int64_t span = 0;
  platform::LargeArray<uint64_t> namedBits;
  platform::LargeArray<int32_t> entriesBefore;

  // The products of record m, or nullptr where the record is to be read
  // from the file (outside the table, or marked). The forms after it are
  // for a loop that knows the kind of table.
  const double* productsOf(int64_t m) const {
    if (namedBits) return productsOfMarked(m);
    return numbers ? productsOfNamed(m) : productsInRange(m);
  }
  const double* productsInRange(int64_t m) const { return productsAt(m - first); }
  const double* productsOfNamed(int64_t m) const { return productsAt(entryOfNamed(m)); }
  const double* productsOfMarked(int64_t m) const {
    const uint64_t offset = static_cast<uint64_t>(m - first);
    if (offset >= static_cast<uint64_t>(span)) return nullptr;
    const uint64_t word = namedBits[offset / 64];
    const uint64_t bit = uint64_t{1} << (offset % 64);
    if ((word & bit) == 0) return nullptr;
    return productsAt(entriesBefore[offset / 64] + std::popcount(word & (bit - 1)));
  }

  const double* productsAt(int64_t entry) const {
    if (static_cast<uint64_t>(entry) >= static_cast<uint64_t>(count)) return nullptr;
    const double* entryProducts = products.get() + entry * stride;
    return std::isnan(entryProducts[0]) ? nullptr : entryProducts;
  }

  // The entry of record m among the numbers, or -1.
  int64_t entryOfNamed(int64_t m) const;
};

// Fills the table from the direct channel for the records named, or leaves
// it empty where reading each named record by itself costs less (a few
// records of a large file named), where the memory cannot be had, or where
// a record's fields do not fit in a record. A file cut short since its open
// ends the run (39).
void buildElementTable(ElementTable& table, int32_t channel, int64_t dofs,
                       const NamedRecords& named, const Table<int32_t>& nodeElements,
                       const ElementTableLimits& limits = {});

}  // namespace vardo

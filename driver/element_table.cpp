#include "driver/element_table.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "datafiles/channel.h"
#include "datafiles/step_files.h"

namespace vardo {
namespace {

// Reading one record by itself (a system call and a copy) takes about as
// long as reading this many bytes of the file in order, in large pieces.
constexpr int64_t kBytesPerSingleRead = 16 * 1024;

// The file is read in pieces of about this size: large enough that the
// system calls cost nothing, small enough to stay in the processor's cache
// while the piece is taken apart.
constexpr int64_t kPieceBytes = 256 * 1024;

template <bool bigEndian, int64_t kDofs>
void takeApart(ElementTable& table, const unsigned char* piece, int64_t recordBytes, int64_t entry,
               int64_t records) {
  const int64_t dofs = kDofs > 0 ? kDofs : table.dofs;
  for (int64_t r = 0; r < records; ++r, ++entry) {
    const unsigned char* bytes = piece + r * recordBytes;
    double* products = table.products.get() + entry * dofs;
    const double force = elementForceAt(bytes, bigEndian, dofs);
    if (elementStateAt(bytes, bigEndian, dofs) < 0 || force == 0.0) {
      table.use[entry] = ElementUse::none;
      continue;
    }
    bool anyNaN = false;
    for (int64_t k = 0; k < dofs; ++k) {
      products[k] = force * elementDirectionAt(bytes, bigEndian, k);
      anyNaN |= std::isnan(products[k]);
    }
    table.use[entry] = anyNaN ? ElementUse::readAfresh : ElementUse::products;
  }
}

}  // namespace

NamedRecords namedRecords(const Table<int32_t>& nodeElements) {
  NamedRecords named;
  uint32_t lowest = UINT32_MAX;
  int32_t highest = 0;
  int64_t listings = 0;
  const int32_t* numbers = nodeElements.data;
  for (int64_t i = 0; i < nodeElements.size(); ++i) {
    const int32_t m = numbers[i];
    listings += m != 0;
    highest = std::max(highest, m);
    // Negative numbers wrap to above every positive one.
    if (m > 0) lowest = std::min(lowest, static_cast<uint32_t>(m));
  }
  named.listings = listings;
  if (highest > 0) {
    named.lowest = lowest;
    named.highest = highest;
  }
  return named;
}

void buildElementTable(ElementTable& table, int32_t channel, int64_t dofs,
                       const NamedRecords& named) {
  table = ElementTable{};
  table.dofs = dofs;
  const int64_t recordBytes = directRecordLength(channel);
  const int64_t last = std::min(named.highest, directRecordCount(channel));
  if (named.lowest < 1 || last < named.lowest || elementRecordBytes(dofs) > recordBytes) return;
  const int64_t count = last - named.lowest + 1;
  if (count * recordBytes > named.listings * kBytesPerSingleRead) return;

  table.use = allocateLargeArray<ElementUse>(static_cast<size_t>(count));
  table.products = allocateLargeArray<double>(static_cast<size_t>(count * dofs));
  const int64_t pieceRecords = std::max<int64_t>(1, kPieceBytes / recordBytes);
  std::unique_ptr<unsigned char[]> piece(
      new (std::nothrow) unsigned char[static_cast<size_t>(pieceRecords * recordBytes)]);
  if (!table.use || !table.products || !piece) {
    table = ElementTable{};
    return;
  }
  table.first = named.lowest;
  table.count = count;

  const bool bigEndian = channelIsBigEndian(channel);
  const auto apart = dofs == 3 ? (bigEndian ? &takeApart<true, 3> : &takeApart<false, 3>)
                               : (bigEndian ? &takeApart<true, 0> : &takeApart<false, 0>);
  for (int64_t entry = 0; entry < count; entry += pieceRecords) {
    const int64_t records = std::min(pieceRecords, count - entry);
    if (readDirectRecordRun(channel, table.first + entry, records, piece.get()) != 0) {
      // Refused by the system: each of these records is tried again, by
      // itself, wherever it is named.
      std::fill_n(table.use.get() + entry, records, ElementUse::readAfresh);
      continue;
    }
    apart(table, piece.get(), recordBytes, entry, records);
  }
}

}  // namespace vardo

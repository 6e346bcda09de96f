#include "driver/element_table.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <system_error>
#include <thread>

#include "datafiles/channel.h"
#include "datafiles/step_files.h"
#include "platform/helper_threads.h"

namespace vardo {
namespace {

constexpr double kReadAfresh = std::numeric_limits<double>::quiet_NaN();

// A run of records read in one piece, records runFirst on; entry e of the
// table is record numbers[e], or first + e.
struct PieceOfRun {
  const unsigned char* bytes;
  int64_t runFirst;
  int64_t recordBytes;
  const int32_t* numbers;  // nullptr: entry e is record first + e
  int64_t first;
};

template <bool bigEndian, int64_t kDofs>
void takeApart(ElementTable& table, int64_t dofs, const PieceOfRun& piece, int64_t begin,
               int64_t end) {
  if constexpr (kDofs > 0) dofs = kDofs;
  for (int64_t entry = begin; entry < end; ++entry) {
    const int64_t m = piece.numbers ? piece.numbers[entry] : piece.first + entry;
    const unsigned char* bytes = piece.bytes + (m - piece.runFirst) * piece.recordBytes;
    double* products = table.products.get() + entry * table.stride;
    const double force = elementForceAt(bytes, bigEndian, dofs);
    const bool takesPart = elementStateAt(bytes, bigEndian, dofs) >= 0 && force != 0.0;
    bool anyNaN = false;
    products[0] = 0.0;
    for (int64_t k = 0; k < dofs; ++k) {
      products[k] = takesPart ? force * elementDirectionAt(bytes, bigEndian, k) : 0.0;
      anyNaN |= std::isnan(products[k]);
    }
    if (anyNaN) products[0] = kReadAfresh;
  }
}

using TakeApart = void (*)(ElementTable&, int64_t, const PieceOfRun&, int64_t, int64_t);

int64_t recordOf(const ElementTable& table, int64_t entry) {
  return table.numbers ? table.numbers[entry] : table.first + entry;
}

// Fills entries [begin, end) of the table, reading runs of records of at
// most pieceBytes; a run goes on over records not named while the gap is
// cheaper to read than to skip with a read of its own. Returns 0, or -1 when
// the file ended before its size at the open (cut short meanwhile); runs the
// system refused are marked to be read afresh.
int32_t fillEntries(ElementTable& table, int32_t channel, int64_t dofs, TakeApart apart,
                    int64_t recordBytes, const ElementTableLimits& limits, int64_t begin,
                    int64_t end) {
  const int64_t pieceRecords = std::max<int64_t>(1, limits.pieceBytes / recordBytes);
  const int64_t gapRecords = limits.bytesPerSingleRead / recordBytes;
  platform::LargeArray<unsigned char> piece =
      platform::allocateLargeArray<unsigned char>(static_cast<size_t>(pieceRecords * recordBytes));
  for (int64_t entry = begin; entry < end;) {
    const int64_t runFirst = recordOf(table, entry);
    int64_t runEnd = entry + 1;  // entries [entry, runEnd) are read in this run
    if (!table.numbers) runEnd = std::min(end, entry + pieceRecords);
    while (table.numbers && runEnd < end) {
      const int64_t next = recordOf(table, runEnd);
      if (next - runFirst >= pieceRecords || next - recordOf(table, runEnd - 1) - 1 > gapRecords) break;
      ++runEnd;
    }
    const int64_t records = recordOf(table, runEnd - 1) - runFirst + 1;
    const int32_t status =
        piece ? readDirectRecordRun(channel, runFirst, records, piece.get()) : 39;
    if (status == kDirectFileCutShort) return -1;
    if (status != 0) {
      // Refused by the system (or no memory for the piece): each of these
      // records is tried again, by itself, wherever it is named.
      for (int64_t e = entry; e < runEnd; ++e) table.products[e * table.stride] = kReadAfresh;
    } else {
      apart(table, dofs, PieceOfRun{piece.get(), runFirst, recordBytes, table.numbers.get(), table.first},
            entry, runEnd);
    }
    entry = runEnd;
  }
  return 0;
}

// The record numbers of [first, last] that nodeElements names, ascending,
// each once, into table.numbers and table.count; marked in table.namedBits
// as well where the range is narrow enough. False when the memory cannot
// be had.
bool findNamed(ElementTable& table, const Table<int32_t>& nodeElements, int64_t listings,
               int64_t last, const ElementTableLimits& limits) {
  const int64_t first = table.first;
  const int64_t range = last - first + 1;
  table.count = 0;
  if (range <= limits.rangePerListingForBits * listings) {
    const int64_t words = (range + 63) / 64;
    table.namedBits = platform::allocateLargeArray<uint64_t>(static_cast<size_t>(words));
    table.entriesBefore = platform::allocateLargeArray<int32_t>(static_cast<size_t>(words));
    if (!table.namedBits || !table.entriesBefore) return false;
    std::fill(table.namedBits.get(), table.namedBits.get() + words, uint64_t{0});
    for (int64_t i = 0; i < nodeElements.size(); ++i) {
      const int64_t offset = int64_t{nodeElements.data[i]} - first;
      if (offset >= 0 && offset < range) table.namedBits[offset / 64] |= uint64_t{1} << (offset % 64);
    }
    int64_t count = 0;
    for (int64_t w = 0; w < words; ++w) count += std::popcount(table.namedBits[w]);
    table.numbers = platform::allocateLargeArray<int32_t>(static_cast<size_t>(std::max<int64_t>(count, 1)));
    if (!table.numbers) return false;
    for (int64_t w = 0; w < words; ++w) {
      table.entriesBefore[w] = static_cast<int32_t>(table.count);
      for (uint64_t word = table.namedBits[w]; word != 0; word &= word - 1) {
        table.numbers[table.count++] = static_cast<int32_t>(first + w * 64 + std::countr_zero(word));
      }
    }
    table.span = range;
    return true;
  }
  table.numbers = platform::allocateLargeArray<int32_t>(static_cast<size_t>(std::max<int64_t>(listings, 1)));
  if (!table.numbers) return false;
  int32_t* numbers = table.numbers.get();
  for (int64_t i = 0; i < nodeElements.size(); ++i) {
    const int32_t m = nodeElements.data[i];
    if (m >= first && m <= last && table.count < listings) numbers[table.count++] = m;
  }
  std::sort(numbers, numbers + table.count);
  table.count = std::unique(numbers, numbers + table.count) - numbers;
  return true;
}

}  // namespace

namespace {

// The listings, highest number and lowest number less one (as unsigned) of
// numbers [begin, end). Branch-free, in blocks counted in 32 bits, so that
// the compiler can do several numbers at once. m - 1 as unsigned puts 0 and
// the negative numbers above every positive one.
struct NamedSpan {
  int64_t listings = 0;
  int32_t highest = 0;
  uint32_t lowestLessOne = UINT32_MAX;
};

NamedSpan namedSpan(const int32_t* numbers, int64_t begin, int64_t end) {
  constexpr int64_t kBlock = int64_t{1} << 20;
  NamedSpan span;
  for (int64_t start = begin; start < end; start += kBlock) {
    const int64_t blockEnd = std::min(end, start + kBlock);
    int32_t nonzero = 0;
    int32_t highest = span.highest;
    uint32_t lowestLessOne = span.lowestLessOne;
    for (int64_t i = start; i < blockEnd; ++i) {
      const int32_t m = numbers[i];
      nonzero += m != 0;
      highest = std::max(highest, m);
      lowestLessOne = std::min(lowestLessOne, static_cast<uint32_t>(m) - 1u);
    }
    span.listings += nonzero;
    span.highest = highest;
    span.lowestLessOne = lowestLessOne;
  }
  return span;
}

}  // namespace

NamedRecords namedRecords(const Table<int32_t>& nodeElements) {
  const NamedSpan span = namedSpan(nodeElements.data, 0, nodeElements.size());
  NamedRecords named;
  named.listings = span.listings;
  if (span.highest > 0) {
    named.lowest = int64_t{span.lowestLessOne} + 1;
    named.highest = span.highest;
  }
  return named;
}

int64_t ElementTable::entryOfNamed(int64_t m) const {
  const int32_t* begin = numbers.get();
  const int32_t* end = begin + count;
  const int32_t* at = std::lower_bound(begin, end, m);
  return (at != end && *at == m) ? at - begin : -1;
}

void buildElementTable(ElementTable& table, int32_t channel, int64_t dofs,
                       const NamedRecords& named, const Table<int32_t>& nodeElements,
                       const ElementTableLimits& limits) {
  table = ElementTable{};
  const int64_t recordBytes = directRecordLength(channel);
  const int64_t last = std::min(named.highest, directRecordCount(channel));
  if (named.lowest < 1 || last < named.lowest || elementRecordBytes(dofs) > recordBytes) return;
  const int64_t range = last - named.lowest + 1;
  // A few records of a large file: each read where it is named.
  if (named.listings <= limits.fewListings && range * recordBytes > named.listings * limits.bytesPerSingleRead)
    return;

  // An entry for every record of the range while that costs no more than
  // one per listing; else one for each record named.
  table.first = named.lowest;
  table.count = range;
  if (range > named.listings && (!findNamed(table, nodeElements, named.listings, last, limits) ||
                                 table.count == 0)) {
    table = ElementTable{};
    return;
  }
  const int64_t count = table.count;
  table.count = 0;  // no entry to be looked up until the products are had
  table.stride = std::max<int64_t>(dofs, 1);
  table.products = platform::allocateLargeArray<double>(static_cast<size_t>(count * table.stride));
  if (!table.products) {
    table = ElementTable{};
    return;
  }
  table.count = count;

  const bool bigEndian = channelIsBigEndian(channel);
  const TakeApart apart = dofs == 3 ? (bigEndian ? &takeApart<true, 3> : &takeApart<false, 3>)
                                    : (bigEndian ? &takeApart<true, 0> : &takeApart<false, 0>);
  // On two threads for a large range: the copies out of the system and the
  // taking apart of each half are independent.
  int32_t upperStatus = 0;
  std::thread upper;
  const int64_t half = count * recordBytes >= limits.bytesForTwoThreads ? count / 2 : count;
  if (half < count) {
    try {
      upper = platform::startHelperThread([&] {
        upperStatus = fillEntries(table, channel, dofs, apart, recordBytes, limits, half, count);
      });
    } catch (const std::system_error&) {
      upperStatus = fillEntries(table, channel, dofs, apart, recordBytes, limits, half, count);
    }
  }
  const int32_t lowerStatus = fillEntries(table, channel, dofs, apart, recordBytes, limits, 0, half);
  if (upper.joinable()) upper.join();
  if (lowerStatus != 0 || upperStatus != 0) failDirectFileCutShort(channel);
}

}  // namespace vardo

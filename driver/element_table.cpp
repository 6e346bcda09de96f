#include "driver/element_table.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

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

// Below this many bytes the range is read on one thread.
constexpr int64_t kBytesForTwoThreads = int64_t{16} << 20;

constexpr double kReadAfresh = std::numeric_limits<double>::quiet_NaN();

template <bool bigEndian, int64_t kDofs>
void takeApart(ElementTable& table, int64_t dofs, const unsigned char* piece, int64_t recordBytes,
               int64_t entry, int64_t records) {
  if constexpr (kDofs > 0) dofs = kDofs;
  for (int64_t r = 0; r < records; ++r, ++entry) {
    const unsigned char* bytes = piece + r * recordBytes;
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

using TakeApart = void (*)(ElementTable&, int64_t, const unsigned char*, int64_t, int64_t, int64_t);

// Reads entries [begin, end) of the table piece by piece. Returns 0, or -1
// when the file ended before its size at the open (cut short meanwhile);
// pieces the system refused are marked to be read afresh.
int32_t fillEntries(ElementTable& table, int32_t channel, int64_t dofs, TakeApart apart,
                    int64_t recordBytes, int64_t begin, int64_t end) {
  const int64_t pieceRecords = std::max<int64_t>(1, kPieceBytes / recordBytes);
  platform::LargeArray<unsigned char> piece =
      platform::allocateLargeArray<unsigned char>(static_cast<size_t>(pieceRecords * recordBytes));
  for (int64_t entry = begin; entry < end; entry += pieceRecords) {
    const int64_t records = std::min(pieceRecords, end - entry);
    const int32_t status =
        piece ? readDirectRecordRun(channel, table.first + entry, records, piece.get()) : 39;
    if (status == kDirectFileCutShort) return -1;
    if (status != 0) {
      // Refused by the system (or no memory for the piece): each of these
      // records is tried again, by itself, wherever it is named.
      for (int64_t r = entry; r < entry + records; ++r) table.products[r * table.stride] = kReadAfresh;
      continue;
    }
    apart(table, dofs, piece.get(), recordBytes, entry, records);
  }
  return 0;
}

}  // namespace

NamedRecords namedRecords(const Table<int32_t>& nodeElements) {
  // Branch-free, in blocks counted in 32 bits, so that the compiler can do
  // several numbers at once. m - 1 as unsigned puts 0 and the negative
  // numbers above every positive one.
  constexpr int64_t kBlock = int64_t{1} << 20;
  const int32_t* numbers = nodeElements.data;
  const int64_t size = nodeElements.size();
  int64_t listings = 0;
  int32_t highest = 0;
  uint32_t lowestLessOne = UINT32_MAX;
  for (int64_t start = 0; start < size; start += kBlock) {
    const int64_t end = std::min(size, start + kBlock);
    int32_t nonzero = 0;
    for (int64_t i = start; i < end; ++i) {
      const int32_t m = numbers[i];
      nonzero += m != 0;
      highest = std::max(highest, m);
      lowestLessOne = std::min(lowestLessOne, static_cast<uint32_t>(m) - 1u);
    }
    listings += nonzero;
  }
  NamedRecords named;
  named.listings = listings;
  if (highest > 0) {
    named.lowest = int64_t{lowestLessOne} + 1;
    named.highest = highest;
  }
  return named;
}

void buildElementTable(ElementTable& table, int32_t channel, int64_t dofs,
                       const NamedRecords& named) {
  table = ElementTable{};
  const int64_t recordBytes = directRecordLength(channel);
  const int64_t last = std::min(named.highest, directRecordCount(channel));
  if (named.lowest < 1 || last < named.lowest || elementRecordBytes(dofs) > recordBytes) return;
  const int64_t count = last - named.lowest + 1;
  if (count * recordBytes > named.listings * kBytesPerSingleRead) return;

  table.stride = std::max<int64_t>(dofs, 1);
  table.products = platform::allocateLargeArray<double>(static_cast<size_t>(count * table.stride));
  if (!table.products) return;
  table.first = named.lowest;
  table.count = count;

  const bool bigEndian = channelIsBigEndian(channel);
  const TakeApart apart = dofs == 3 ? (bigEndian ? &takeApart<true, 3> : &takeApart<false, 3>)
                                    : (bigEndian ? &takeApart<true, 0> : &takeApart<false, 0>);
  // On two threads for a large range: the copies out of the system and the
  // taking apart of each half are independent.
  int32_t upperStatus = 0;
  std::thread upper;
  const int64_t half = count * recordBytes >= kBytesForTwoThreads ? count / 2 : count;
  if (half < count) {
    try {
      upper = std::thread([&] {
        upperStatus = fillEntries(table, channel, dofs, apart, recordBytes, half, count);
      });
    } catch (const std::system_error&) {
      upperStatus = fillEntries(table, channel, dofs, apart, recordBytes, half, count);
    }
  }
  const int32_t lowerStatus = fillEntries(table, channel, dofs, apart, recordBytes, 0, half);
  if (upper.joinable()) upper.join();
  if (lowerStatus != 0 || upperStatus != 0) failDirectFileCutShort(channel);
}

}  // namespace vardo

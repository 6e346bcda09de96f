// The count of listings and the range of record numbers that nei.unf names,
// on tables scanned on one thread and in two halves, against a plain count;
// and the entries of the table at the boundaries of the runs it reads.
#include "driver/element_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/channel.h"
#include "datafiles/table.h"
#include "tests/support/channel_testing.h"

namespace vardo {
namespace {

struct Expected {
  int64_t listings = 0, lowest = 0, highest = 0;
};

Expected plainCount(const Table<int32_t>& t) {
  Expected e;
  for (int64_t i = 0; i < t.size(); ++i) {
    const int32_t m = t.data[i];
    if (m != 0) ++e.listings;
    if (m > 0) {
      e.lowest = e.lowest == 0 ? m : std::min<int64_t>(e.lowest, m);
      e.highest = std::max<int64_t>(e.highest, m);
    }
  }
  return e;
}

TEST(NamedRecords, ListingsAndRangeAsAPlainCountOnEitherSideOfABlock) {
  // The numbers are counted in blocks of 1M (counts in 32 bits); the
  // lowest and the highest are put in either block, and negative numbers
  // (listings, but never part of the range) among them.
  const struct {
    int64_t rows;
    int64_t lowAt, highAt, negativeAt;
  } cases[] = {
      {1000, 10, 990, 500},
      {(int64_t{1} << 20) / 8, 3, 100, 7},              // exactly one block
      {(int64_t{1} << 20) / 8 + 1, 131072, 12, 131000}, // lowest in the second block
      {(int64_t{1} << 20) / 8 + 5, 20, 131074, 0},      // highest in the second block
      {(int64_t{1} << 20) / 8 + 5, 131075, 131076, 131073},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    Table<int32_t> t;
    createTable(t, c.rows, 8);
    for (int64_t i = 0; i < t.size(); ++i) t.data[i] = i % 3 == 0 ? 0 : static_cast<int32_t>(1000 + i % 5000);
    t.data[c.lowAt * 8 + 1] = 7;
    t.data[c.highAt * 8 + 2] = 2000000000;
    t.data[c.negativeAt * 8 + 3] = -5;
    const Expected e = plainCount(t);
    const NamedRecords got = namedRecords(t);
    EXPECT_EQ(got.listings, e.listings);
    EXPECT_EQ(got.lowest, 7);
    EXPECT_EQ(got.lowest, e.lowest);
    EXPECT_EQ(got.highest, e.highest);
    releaseTable(t);
  }
}

TEST(NamedRecords, NoPositiveNumberNamesNoRange) {
  Table<int32_t> t;
  createTable(t, (int64_t{1} << 18) / 8 + 1, 8);
  std::fill(t.data, t.data + t.size(), 0);
  t.data[t.size() - 1] = -3;
  const NamedRecords got = namedRecords(t);
  EXPECT_EQ(got.listings, 1);
  EXPECT_EQ(got.lowest, 0);
  EXPECT_EQ(got.highest, 0);
  releaseTable(t);
}

// el.unf of `records` records of three components (320 bytes apart, 80
// bytes of fields): record m's direction is (m, m + 0.25, m + 0.5) and its
// force 1 + m / 1024, so that its products name it.
constexpr int64_t kRecordBytes = 320;

std::string elementFile(int64_t records) {
  std::string bytes(static_cast<size_t>(records * kRecordBytes), '\0');
  for (int64_t m = 1; m <= records; ++m) {
    char* at = bytes.data() + (m - 1) * kRecordBytes;
    const double direction[3] = {double(m), m + 0.25, m + 0.5};
    const double force = 1.0 + double(m) / 1024;
    std::memcpy(at, direction, sizeof direction);
    std::memcpy(at + 48, &force, 8);
  }
  return bytes;
}

// Every entry of the table holds its record's products, none to be read
// afresh; the records it holds are those named.
void expectEntries(const ElementTable& table, const std::vector<int32_t>& named) {
  ASSERT_EQ(table.count, static_cast<int64_t>(named.size()));
  for (int32_t m : named) {
    SCOPED_TRACE(m);
    const double* products = table.productsOf(m);
    ASSERT_NE(products, nullptr);
    const double force = 1.0 + double(m) / 1024;
    EXPECT_EQ(products[0], force * m);
    EXPECT_EQ(products[1], force * (m + 0.25));
    EXPECT_EQ(products[2], force * (m + 0.5));
  }
}

// Runs that end at the last byte of the piece, start on the first record of
// the range, end on the last record of the file, and a record just past a
// full run: read as one piece, each entry is its record's.
TEST(ElementTable, RunsAtTheEdgesOfTheirPieceHoldTheirRecords) {
  constexpr int64_t kRecords = 64;
  constexpr int64_t kPiece = 8;  // records a piece
  const struct {
    const char* what;
    std::vector<int32_t> named;
    int64_t rangePerListingForBits;
  } cases[] = {
      // Every record of the range: the runs fill the piece, the last one too.
      {"whole range, runs exactly a piece", {}, 32},
      // Named apart (looked up among their numbers, or marked): a run from
      // record 1 to 8 fills the piece exactly, and record 9 (the first past
      // it) starts the next; the last run ends on the file's last record.
      {"numbers, a full run and the record after it", {1, 3, 8, 9, 16, 17, 40, 57, 64}, 0},
      {"marked, a full run and the record after it", {1, 3, 8, 9, 16, 17, 40, 57, 64}, 32},
      {"numbers, a full last run", {2, 30, 57, 58, 63, 64}, 0},
      {"numbers, one record, the last", {64}, 0},
  };
  vardo::testing::ScratchDir dir;
  vardo::testing::writeFile(dir.file("el.unf"), elementFile(kRecords));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> named = c.named;
    if (named.empty()) {
      for (int32_t m = 1; m <= kRecords; ++m) named.push_back(m);
    }
    // The records named, two slots a node, the second of each pair empty.
    Table<int32_t> nodeElements;
    createTable(nodeElements, static_cast<int64_t>(named.size()), 2);
    std::fill(nodeElements.data, nodeElements.data + nodeElements.size(), 0);
    for (size_t i = 0; i < named.size(); ++i) nodeElements.at(static_cast<int64_t>(i) + 1, 1) = named[i];
    openChannel(2, dir.file("el.unf"), "OLD", Organization::directBinary, 80);
    for (int64_t twoThreadsFrom : {int64_t{1} << 40, int64_t{1}}) {
      SCOPED_TRACE(twoThreadsFrom);
      ElementTableLimits limits;
      limits.fewListings = 0;
      limits.pieceBytes = kPiece * kRecordBytes;
      limits.bytesForTwoThreads = twoThreadsFrom;
      limits.bytesPerSingleRead = int64_t{1} << 40;  // every gap read
      limits.rangePerListingForBits = c.rangePerListingForBits;
      ElementTable table;
      buildElementTable(table, 2, 3, namedRecords(nodeElements), nodeElements, limits);
      expectEntries(table, named);
      EXPECT_EQ(table.productsOf(named.front() - 1), nullptr);
      EXPECT_EQ(table.productsOf(named.back() + 1), nullptr);
    }
    closeChannel(2);
    releaseTable(nodeElements);
  }
}

}  // namespace
}  // namespace vardo

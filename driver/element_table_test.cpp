// The count of listings and the range of record numbers that nei.unf names,
// on tables scanned on one thread and in two halves, against a plain count.
#include "driver/element_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "datafiles/table.h"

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

TEST(NamedRecords, ListingsAndRangeAsAPlainCountOnEitherSideOfTheSplit) {
  // 256K numbers and more are scanned in two halves; the lowest and the
  // highest are put in either half, and negative numbers (listings, but
  // never part of the range) among them.
  const struct {
    int64_t rows;
    int64_t lowAt, highAt, negativeAt;
  } cases[] = {
      {1000, 10, 990, 500},
      {(int64_t{1} << 18) / 8 - 1, 3, 100, 7},
      {(int64_t{1} << 18) / 8, 32000, 12, 32760},     // lowest in the upper half
      {(int64_t{1} << 18) / 8 + 5, 20, 32770, 0},     // highest in the upper half
      {(int64_t{1} << 18) / 8 + 5, 32771, 32772, 32769},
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

}  // namespace
}  // namespace vardo

#include "inspect/real_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <cmath>
#include <limits>

#include "inspect/compare.h"

namespace vardo::inspect {
namespace {

TEST(RealText, ShortestFormAndTheSpecialValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(realText(0.1), "0.1");
  EXPECT_EQ(realText(2.5), "2.5");
  EXPECT_EQ(realText(1e300), "1e+300");
  EXPECT_EQ(realText(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(realText(-0.0), "-0");
  EXPECT_EQ(realText(inf), "inf");
  EXPECT_EQ(realText(-inf), "-inf");
  EXPECT_EQ(realText(nan), "nan");
  EXPECT_EQ(realText(-nan), "nan");  // the sign bit of a NaN is not shown
  EXPECT_EQ(realText(0.1f), "0.1");
  EXPECT_EQ(realText(-0.0f), "-0");
}

TEST(CompareValues, BitsUlpsAndRelativeDifferences) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Comparison same = compareValues({1.0, nan, -2.0}, {1.0, -nan, -2.0});
  EXPECT_EQ(same.differing, 0);  // any NaN matches any NaN
  EXPECT_EQ(same.firstDifference, 0);

  Comparison next = compareValues({1.0, 4.0}, {1.0, std::nextafter(4.0, 5.0)});
  EXPECT_EQ(next.differing, 1);
  EXPECT_EQ(next.firstDifference, 2);
  EXPECT_EQ(next.largestUlps, 1u);

  // Across zero: -0 and +0 differ in their bits but lie 0 places apart; the
  // smallest subnormals of either sign lie 2 apart.
  const double tiny = std::numeric_limits<double>::denorm_min();
  Comparison zero = compareValues({-0.0, -tiny}, {0.0, tiny});
  EXPECT_EQ(zero.differing, 2);
  EXPECT_EQ(zero.largestUlps, 2u);

  Comparison relative = compareValues({10.0, 0.0}, {9.0, 0.0});
  EXPECT_DOUBLE_EQ(relative.largestAbsolute, 1.0);
  EXPECT_DOUBLE_EQ(relative.largestRelative, 0.1);

  Comparison number = compareValues({1.0}, {nan});
  EXPECT_TRUE(std::isinf(number.largestRelative));
  Comparison counts = compareValues({1.0, 2.0}, {1.0});
  EXPECT_EQ(counts.differing, 1);
  EXPECT_EQ(counts.firstDifference, 2);
}

// A NaN matches only a NaN: against a number or an infinity, in either
// order, the files differ whatever the tolerance.
TEST(CompareValues, ANaNAgainstAnythingButANaNIsBeyondEveryTolerance) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> pairs[] = {{nan, 1.0}, {1.0, nan}, {nan, inf}, {inf, nan}, {-nan, 0.0}};
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(std::to_string(a) + " against " + std::to_string(b));
    Comparison result = compareValues({2.0, a}, {2.0, b});
    EXPECT_EQ(result.differing, 1);
    EXPECT_TRUE(std::isinf(result.largestRelative));
    for (std::optional<double> tolerance : {std::optional<double>(), std::optional<double>(0.0),
                                            std::optional<double>(1e300)}) {
      EXPECT_FALSE(withinTolerance(result, tolerance));
    }
  }
  EXPECT_TRUE(withinTolerance(compareValues({nan}, {-nan}), 0.0));
  // Files of different lengths differ under any tolerance.
  EXPECT_FALSE(withinTolerance(compareValues({1.0, 2.0}, {1.0}), 1e300));
  EXPECT_TRUE(withinTolerance(compareValues({10.0}, {9.0}), 0.1));
}

// The distance is an exact integer, also beyond 2^53 where a double would
// round it.
TEST(CompareValues, TheDistanceInUnitsInTheLastPlaceIsExact) {
  EXPECT_EQ(compareValues({1e-300}, {-1e-300}).largestUlps, uint64_t{237244095778645682});
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(compareValues({largest}, {-largest}).largestUlps, uint64_t{0xFFDFFFFFFFFFFFFE});
}

}  // namespace
}  // namespace vardo::inspect

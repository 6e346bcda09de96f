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

  // Across zero: -0 and +0 differ in their bits but lie 0 places apart and
  // change no sign; the smallest subnormals of either sign are a change of
  // sign, and no distance is counted for them.
  const double tiny = std::numeric_limits<double>::denorm_min();
  Comparison zero = compareValues({-0.0, -tiny}, {0.0, tiny});
  EXPECT_EQ(zero.differing, 2);
  EXPECT_EQ(zero.largestUlps, 0u);
  EXPECT_EQ(zero.signChanges, 1);
  EXPECT_TRUE(zero.differences[1].signChange);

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
    for (Tolerance tolerance : {Tolerance{}, Tolerance{true, 0.0, 0.0}, Tolerance{true, 1e300, 1e300}}) {
      Comparison result = compareValues({2.0, a}, {2.0, b}, tolerance);
      EXPECT_EQ(result.differing, 1);
      EXPECT_TRUE(std::isinf(result.largestRelative));
      EXPECT_FALSE(withinTolerance(result));
    }
  }
  EXPECT_TRUE(withinTolerance(compareValues({nan}, {-nan})));
  // Files of different lengths differ under any tolerance.
  EXPECT_FALSE(withinTolerance(compareValues({1.0, 2.0}, {1.0}, {true, 1e300, 1e300})));
}

// A pair matches when |a - b| <= absolute + relative * |b|: an absolute
// tolerance covers values near 0, where no relative one can.
TEST(CompareValues, TheToleranceIsAbsolutePlusRelativeToTheSecond) {
  struct Case {
    double a, b, relative, absolute;
    bool within;
  };
  const Case cases[] = {
      {0.0, 1e-13, 0.0, 1e-12, true},  {0.0, 1e-11, 0.0, 1e-12, false}, {0.0, 1e-13, 0.5, 0.0, false},
      {10.0, 9.0, 0.12, 0.0, true},    {10.0, 9.0, 0.1, 0.0, false},    {10.0, 9.0, 0.1, 0.1, true},
      {-2.0, 2.0, 0.0, 4.0, true},     {-2.0, 2.0, 0.5, 2.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " against " + std::to_string(c.b));
    EXPECT_EQ(withinTolerance(compareValues({c.a}, {c.b}, {true, c.relative, c.absolute})), c.within);
  }
  // Without a tolerance every difference counts.
  EXPECT_FALSE(withinTolerance(compareValues({0.0}, {1e-300})));
}

// The distance is an exact integer, also beyond 2^53 where a double would
// round it; between values of opposite signs none is given, the pair is a
// change of sign.
TEST(CompareValues, TheDistanceInUnitsInTheLastPlaceIsExactWithinOneSign) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(compareValues({tiny}, {largest}).largestUlps, uint64_t{0x7FEFFFFFFFFFFFFE});
  EXPECT_EQ(compareValues({-tiny}, {-largest}).largestUlps, uint64_t{0x7FEFFFFFFFFFFFFE});
  Comparison sign = compareValues({-2.0}, {2.0});
  EXPECT_EQ(sign.largestUlps, 0u);
  EXPECT_EQ(sign.signChanges, 1);
}

}  // namespace
}  // namespace vardo::inspect

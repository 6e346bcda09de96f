#include "inspect/real_text.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(next.largestUlps, 1.0);

  // Across zero: -0 and +0 differ in their bits but lie 0 places apart; the
  // smallest subnormals of either sign lie 2 apart.
  const double tiny = std::numeric_limits<double>::denorm_min();
  Comparison zero = compareValues({-0.0, -tiny}, {0.0, tiny});
  EXPECT_EQ(zero.differing, 2);
  EXPECT_EQ(zero.largestUlps, 2.0);

  Comparison relative = compareValues({10.0, 0.0}, {9.0, 0.0});
  EXPECT_DOUBLE_EQ(relative.largestAbsolute, 1.0);
  EXPECT_DOUBLE_EQ(relative.largestRelative, 0.1);

  Comparison number = compareValues({1.0}, {nan});
  EXPECT_TRUE(std::isinf(number.largestRelative));
  Comparison counts = compareValues({1.0, 2.0}, {1.0});
  EXPECT_EQ(counts.differing, 1);
  EXPECT_EQ(counts.firstDifference, 2);
}

}  // namespace
}  // namespace vardo::inspect

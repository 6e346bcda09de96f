/*
 * Checks the fixed-width text of int32 and real32 values and the decimal rounding beneath it.
 * Tables pin the exact text for chosen values, and then random and systematically built bit
 * patterns are compared with a second construction that takes its digits from snprintf. The fast
 * rounding is also held directly against the exact one. Finally, written fields go back through
 * the token parsers, which ties the formatting to the reading side.
 */
#include "textio/number_formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "textio/number_parsing.h"

namespace vardo {
namespace {

// The formatter writes no terminating zero, so the width is given explicitly; this also keeps the
// trailing blanks in the comparison.
std::string real32Field(float value) {
  char field[kReal32FieldWidth];
  formatReal32Field(value, field);
  return std::string(field, kReal32FieldWidth);
}

std::string int32Field(int32_t value) {
  char field[kInt32FieldWidth];
  formatInt32Field(value, field);
  return std::string(field, kInt32FieldWidth);
}

float bitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The text must not be longer than width: the unsigned difference would wrap to a huge count.
std::string rightJustified(const std::string& text, size_t width) {
  return std::string(width - text.size(), ' ') + text;
}

// The field built from the C library's exact decimal conversions alone.
std::string referenceReal32Field(float value) {
  if (std::isnan(value)) return " NaN           ";
  if (std::isinf(value)) return value > 0 ? " Infinity      " : " -Infinity     ";
  if (value == 0) return "  0.0000000E+00";
  double magnitude = std::fabs(static_cast<double>(value));
  std::string sign = std::signbit(value) ? "-" : "";
  char text[64];
  std::snprintf(text, sizeof text, "%.6e", magnitude);
  // The exponent is read after rounding to 7 digits, since the choice between fixed and exponent
  // form rests on the rounded value.
  int exponent = std::atoi(std::strchr(text, 'e') + 1);
  if (exponent >= -1 && exponent <= 6) {
    // Decimals numbering 6 - exponent leave 7 significant digits: 1234.5 has exponent 3 and gives
    // "1234.500". The # flag keeps the point when no decimals follow, as in "9999999.".
    std::snprintf(text, sizeof text, "%#.*f", 6 - exponent, magnitude);
    return rightJustified(sign + text, 11) + "    ";
  }
  std::snprintf(text, sizeof text, "%.7E", magnitude);
  return rightJustified(sign + text, 15);
}

struct FieldCase {
  float value;
  const char* field;
};

TEST(Real32Field, FieldTable) {
  // The form is chosen with 7 digits, but the exponent form prints 8. The real32 nearest 0.01 lies
  // just below it: 7 digits round it to 1.000000E-02, outside the fixed range, and 8 digits then
  // print 9.9999998E-03.
  const FieldCase cases[] = {
      {1.0f, "   1.000000    "},
      {-1.0f, "  -1.000000    "},
      {0.1f, "  0.1000000    "},
      {-0.5f, " -0.5000000    "},
      {1234.5f, "   1234.500    "},
      {123456.7f, "   123456.7    "},
      {9999999.0f, "   9999999.    "},
      {10000000.0f, "  1.0000000E+07"},
      {0.01f, "  9.9999998E-03"},
      {-0.001f, " -1.0000000E-03"},
      {1.0E-10f, "  1.0000000E-10"},
      {3.4028235E+38f, "  3.4028235E+38"},
      {1.0078125f, "   1.007812    "},   // a tie, to the even digit
      {123456.75f, "   123456.8    "},   // a tie, to the even digit
      {0.0f, "  0.0000000E+00"},
      {-0.0f, "  0.0000000E+00"},
      {0.099999994f, "  9.9999994E-02"},
      {999999.94f, "   999999.9    "},
      {std::numeric_limits<float>::quiet_NaN(), " NaN           "},
      {std::numeric_limits<float>::infinity(), " Infinity      "},
      {-std::numeric_limits<float>::infinity(), " -Infinity     "},
      {9999999.5f, "  1.0000000E+07"},     // the nearest real32 is 10000000
      {-1234567.0f, "  -1234567.    "},
      {std::numeric_limits<float>::denorm_min(), "  1.4012985E-45"},
      {-std::numeric_limits<float>::min(), " -1.1754944E-38"},
  };
  for (const auto& c : cases) EXPECT_EQ(real32Field(c.value), c.field) << c.value;
}

// INT32_MIN takes 11 characters, so even the widest value leaves a blank that keeps adjacent
// fields apart.
TEST(Int32Field, RightJustifiedDigits) {
  const struct {
    int32_t value;
    const char* field;
  } cases[] = {
      {0, "           0"},
      {-42, "         -42"},
      {INT32_MIN, " -2147483648"},
      {INT32_MAX, "  2147483647"},
      {7, "           7"},
  };
  for (const auto& c : cases) EXPECT_EQ(int32Field(c.value), c.field);
}

// Every exponent, every subnormal range and both signs, against the fields
// built from the exact conversions of the C library.
TEST(Real32Field, AgreesWithExactReference) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<uint32_t> anyBits;
  // An ASSERT leaves only this lambda, so the loops go on after a mismatch.
  auto check = [](float value) {
    ASSERT_EQ(real32Field(value), referenceReal32Field(value)) << std::hexfloat << value;
  };
  for (int i = 0; i < 200000; ++i) check(bitsToFloat(anyBits(random)));
  for (int i = 0; i < 50000; ++i) check(bitsToFloat(anyBits(random) & 0x807fffffu));  // subnormals
  // Values with few significant bits: exact decimal ties of 7 and 8 digits.
  for (int exponent = -30; exponent <= 30; ++exponent) {
    for (uint32_t m = 1; m < 4096; m += 1) {
      // An m below 4096 fits the real32 significand, so the product is exact. With m = 129 and
      // exponent -7 it is 1.0078125, a tie at 7 digits.
      float value = std::ldexp(static_cast<float>(m), exponent);
      check(value);
      check(-value);
    }
  }
  // Around every power of ten: the decade boundaries of both roundings.
  for (int exponent = -45; exponent <= 38; ++exponent) {
    // The power may come out slightly off; the 64 steps to each side still cover the boundary.
    float center = std::pow(10.0f, static_cast<float>(exponent));
    float below = center, above = center;
    for (int step = 0; step < 64; ++step) {
      check(below);
      check(above);
      below = std::nextafter(below, 0.0f);
      above = std::nextafter(above, std::numeric_limits<float>::infinity());
    }
  }
}

TEST(Real32Field, FastRoundingAgreesWithExactRounding) {
  std::mt19937 random(7);
  // From the smallest subnormal to the largest finite value; zero, infinities and NaN are outside
  // what the rounding accepts.
  std::uniform_int_distribution<uint32_t> finitePositive(1, 0x7f7fffffu);
  for (int i = 0; i < 200000; ++i) {
    double magnitude = bitsToFloat(finitePositive(random));
    for (int n : {7, 8}) {
      // Within 1e-6 of a tie the fast function returns the exact one's result, so this comparison
      // mainly tests the scaling and rounding away from ties.
      SignificantDigits fast = roundToSignificantDigits(magnitude, n);
      SignificantDigits exact = roundToSignificantDigitsExactly(magnitude, n);
      ASSERT_EQ(fast.digits, exact.digits) << magnitude;
      ASSERT_EQ(fast.exponent, exact.exponent) << magnitude;
    }
  }
}

// What the writer writes reads back: int32 values exactly, real32 values to
// the real32 nearest the written digits.
TEST(FieldRoundTrip, ReadsBackToTheWrittenValues) {
  std::mt19937 random(99);
  std::uniform_int_distribution<uint32_t> anyBits;
  for (int i = 0; i < 100000; ++i) {
    int32_t value = static_cast<int32_t>(anyBits(random));
    if (i < 2) value = i == 0 ? INT32_MIN : INT32_MAX;
    std::string field = int32Field(value);
    int32_t back = 0;
    // An int32 field ends with its last digit, so only leading blanks are skipped; real32 fields
    // can also end in blanks and are trimmed on both sides below.
    ASSERT_EQ(parseInt32Token(field.data() + field.find_first_not_of(' '), field.data() + field.size(), back),
              ReadStatus::ok);
    ASSERT_EQ(back, value);
  }
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = anyBits(random);
    if (i % 4 == 0) bits &= 0x807fffffu;
    float value = bitsToFloat(bits);
    if (!std::isfinite(value)) continue;
    std::string field = real32Field(value);
    size_t first = field.find_first_not_of(' ');
    size_t last = field.find_last_not_of(' ');
    std::string token = field.substr(first, last - first + 1);
    // Starts at 1 so that a parse that stored nothing could not pass for a zero.
    float back = 1;
    ASSERT_EQ(parseReal32Token(token.data(), token.data() + token.size(), back), ReadStatus::ok) << token;
    float nearest = std::strtof(token.c_str(), nullptr);
    if (value == 0) nearest = 0.0f;  // -0.0 is written without its sign
    ASSERT_EQ(std::memcmp(&back, &nearest, sizeof back), 0) << token;
    // Seven or eight digits keep a real32 within its own rounding.
    ASSERT_LE(std::fabs(back - value), std::fabs(value) * 1e-6f) << token;
  }
}

}  // namespace
}  // namespace vardo

// Parsing of single value tokens into int32 and real32.
#include "textio/number_parsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "textio/number_formatting.h"

namespace vardo {
namespace {

struct Int32TokenCase {
  const char* token;
  ReadStatus status;
  int32_t value;
};

TEST(NumberParsing, Int32Forms) {
  const Int32TokenCase cases[] = {
      {"42", ReadStatus::ok, 42},
      {"+42", ReadStatus::ok, 42},
      {"-0", ReadStatus::ok, 0},
      {"000000000000000000000000042", ReadStatus::ok, 42},
      {"1.5", ReadStatus::ok, 1},
      {"-1.5", ReadStatus::ok, -1},
      {".5", ReadStatus::ok, 0},
      {"5.", ReadStatus::ok, 5},
      {"1E3", ReadStatus::ok, 1000},
      {"1.5+3", ReadStatus::ok, 1500},
      {"2-1", ReadStatus::ok, 0},
      {"1+3", ReadStatus::ok, 1000},
      {"15d-1", ReadStatus::ok, 1},
      {"1q2", ReadStatus::ok, 100},
      {"7E", ReadStatus::ok, 7},
      {"2147483647.9", ReadStatus::ok, INT32_MAX},
      {"-2147483648.9", ReadStatus::ok, INT32_MIN},
      {"-2147483649.0", ReadStatus::conversion, 0},
      {"1E-99999", ReadStatus::ok, 0},
      {"123456789012345678901234567890E-25", ReadStatus::ok, 12345},
      {"t", ReadStatus::ok, -1},
      {"FALSE", ReadStatus::ok, 0},
      {".TRUE.", ReadStatus::ok, -1},
      {"+", ReadStatus::syntax, 0},
      {"-", ReadStatus::syntax, 0},
      {".", ReadStatus::syntax, 0},
      {"1..5", ReadStatus::syntax, 0},
      {"1.5.", ReadStatus::syntax, 0},
      {"1E3E", ReadStatus::syntax, 0},
      {"1E3D2", ReadStatus::syntax, 0},
      {"+-1", ReadStatus::syntax, 0},
      {"1E+-3", ReadStatus::syntax, 0},
      {"1+-3", ReadStatus::syntax, 0},
      {"E5", ReadStatus::syntax, 0},
      {".E5", ReadStatus::syntax, 0},
      {"-E5", ReadStatus::syntax, 0},
      {"1E+", ReadStatus::syntax, 0},
      {"1-", ReadStatus::syntax, 0},
      {"1E3.0", ReadStatus::syntax, 0},
      {"1x", ReadStatus::syntax, 0},
      {"Infinity", ReadStatus::syntax, 0},
      {"1E3+2", ReadStatus::syntax, 0},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    ReadStatus status = parseInt32Token(c.token, c.token + std::strlen(c.token), value);
    EXPECT_EQ(status, c.status) << c.token;
    if (c.status == ReadStatus::ok) {
      EXPECT_EQ(value, c.value) << c.token;
    }
  }
}

struct Real32TokenCase {
  const char* token;
  ReadStatus status;
  float value;
};

TEST(NumberParsing, Real32Forms) {
  const float denormMin = std::numeric_limits<float>::denorm_min();
  const Real32TokenCase cases[] = {
      {"16777217", ReadStatus::ok, 16777216.0f},
      {"16777219", ReadStatus::ok, 16777220.0f},
      {"1.5", ReadStatus::ok, 1.5f},
      {"1.5E3", ReadStatus::ok, 1500.0f},
      {"1.5d-3", ReadStatus::ok, 1.5e-3f},
      {"1.5D-3", ReadStatus::ok, 1.5e-3f},
      {"1.5Q3", ReadStatus::ok, 1500.0f},
      {"1.5q3", ReadStatus::ok, 1500.0f},
      {"1.5+3", ReadStatus::ok, 1500.0f},
      {"1.5-3", ReadStatus::ok, 1.5e-3f},
      {"1.5E", ReadStatus::ok, 1.5f},
      {"5.E2", ReadStatus::ok, 500.0f},
      {".5", ReadStatus::ok, 0.5f},
      {"-7", ReadStatus::ok, -7.0f},
      {"T", ReadStatus::ok, -1.0f},
      {".f", ReadStatus::ok, 0.0f},
      {"3.4028235E+38", ReadStatus::ok, std::numeric_limits<float>::max()},
      {"3.40282356779733661e38", ReadStatus::ok, std::numeric_limits<float>::max()},
      {"1E39", ReadStatus::conversion, 0},
      {"-1E39", ReadStatus::conversion, 0},
      {"3.40282357E38", ReadStatus::conversion, 0},
      {"340282356779733661637539395458142568448", ReadStatus::conversion, 0},  // the tie to 2^128
      {"1E-46", ReadStatus::ok, 0.0f},
      {"1E-99999999999", ReadStatus::ok, 0.0f},
      {"1.4E-45", ReadStatus::ok, denormMin},
      // Half the smallest subnormal is 7.00649232162408535...e-46.
      {"7.0064923216240853e-46", ReadStatus::ok, 0.0f},
      {"7.0064923216240854e-46", ReadStatus::ok, denormMin},
      {"1.1754942E-38", ReadStatus::ok, std::nextafter(std::numeric_limits<float>::min(), 0.0f)},
      {"0.1", ReadStatus::ok, 0.1f},
      {"0.000000000000000000000000000000000000000000000000001E51", ReadStatus::ok, 1.0f},
      {"1e", ReadStatus::ok, 1.0f},
      {"12a", ReadStatus::syntax, 0},
      {"NaN", ReadStatus::syntax, 0},
  };
  for (const auto& c : cases) {
    float value = 0;
    ReadStatus status = parseReal32Token(c.token, c.token + std::strlen(c.token), value);
    EXPECT_EQ(status, c.status) << c.token;
    if (c.status == ReadStatus::ok) {
      EXPECT_EQ(std::memcmp(&value, &c.value, sizeof value), 0) << c.token << " gave " << value;
    }
  }
}

TEST(NumberParsing, MinusZeroKeepsItsSign) {
  for (const char* token : {"-0", "-0.0", "-0E5", "-0.000"}) {
    float value = 1;
    ASSERT_EQ(parseReal32Token(token, token + std::strlen(token), value), ReadStatus::ok);
    EXPECT_TRUE(value == 0 && std::signbit(value)) << token;
  }
}

// Rounds like the C library's correctly rounded conversion, on the strings
// where rounding is hard: halfway between two real32 values, a hair on
// either side of halfway, long digit strings, the subnormal range.
TEST(NumberParsing, Real32RoundingAgreesWithExactReference) {
  std::mt19937 random(4242);
  std::uniform_int_distribution<uint32_t> finitePositive(1, 0x7f7ffffeu);
  auto check = [](const std::string& token) {
    float value = 0;
    ReadStatus status = parseReal32Token(token.data(), token.data() + token.size(), value);
    float reference = std::strtof(token.c_str(), nullptr);
    if (std::isinf(reference)) {
      ASSERT_EQ(status, ReadStatus::conversion) << token;
      return;
    }
    ASSERT_EQ(status, ReadStatus::ok) << token;
    ASSERT_EQ(std::memcmp(&value, &reference, sizeof value), 0) << token;
    // The reader may look past the token, up to the end of its text: what
    // follows a token changes nothing.
    std::string followed = token + " 1234567890123456789";
    float ahead = 0;
    ASSERT_EQ(parseReal32Token(followed.data(), followed.data() + token.size(),
                                 followed.data() + followed.size(), ahead),
              ReadStatus::ok)
        << token;
    ASSERT_EQ(std::memcmp(&ahead, &reference, sizeof ahead), 0) << token;
  };
  char text[512];
  for (int i = 0; i < 20000; ++i) {
    uint32_t bits = finitePositive(random);
    if (i % 3 == 0) bits &= 0x007fffffu;  // subnormal
    if (bits == 0) bits = 1;
    float low;
    std::memcpy(&low, &bits, sizeof low);
    float high = std::nextafter(low, std::numeric_limits<float>::infinity());
    double halfway = (static_cast<double>(low) + static_cast<double>(high)) / 2;  // exact
    std::snprintf(text, sizeof text, "%.160e", halfway);
    std::string exact = text;
    check(exact);
    // A hair above: one more digit at the end of the exact text.
    std::string mantissa = exact.substr(0, exact.find('e'));
    std::string exponent = exact.substr(exact.find('e'));
    check(mantissa + "1" + exponent);
    // A hair below: the exact text cut after 20 and 40 digits.
    check(mantissa.substr(0, 22) + exponent);
    check(mantissa.substr(0, 42) + exponent);
    // The halfway value cut to 19, 17 and 16 digits: a hair to one side,
    // within a few ulps of a double product.
    for (int digits : {18, 16, 15}) {
      std::snprintf(text, sizeof text, "%.*e", digits, halfway);
      check(text);
    }
    // Nearby short strings, written as the field writer and as people do.
    std::snprintf(text, sizeof text, "%.8E", halfway);
    check(text);
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(low));
    check(text);
  }
  // Long random digit strings with every exponent.
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponentOf(-70, 45);
  std::uniform_int_distribution<int> lengthOf(1, 60);
  for (int i = 0; i < 20000; ++i) {
    std::string token;
    int length = lengthOf(random);
    for (int k = 0; k < length; ++k) token += static_cast<char>('0' + digit(random));
    if (i % 2 == 0) token.insert(token.size() / 2, ".");
    token += "E" + std::to_string(exponentOf(random));
    check(token);
  }
  // Exactly half the smallest subnormal: the tie goes to zero.
  std::snprintf(text, sizeof text, "%.200e", std::ldexp(1.0, -150));
  check(text);
  // The boundaries of the subnormal range and of the largest value.
  for (const char* token : {"1.40129846e-45", "7.00649232e-46", "7.0064923e-46", "2.1019477e-45",
                            "1.17549435e-38", "1.17549428e-38", "3.40282346e38", "3.4028236e38",
                            "3.402823567797336e38", "3.402823567797337e38"}) {
    check(token);
  }
}

// What the field writer writes reads back as the C library rounds the same
// text, in both the fixed and the exponent form, with the bytes after the
// field readable or not; an exponent form spoiled in any one place goes the
// general way and fails or reads as that way says.
TEST(NumberParsing, WrittenFieldsReadBackAsTheirText) {
  std::mt19937 random(99);
  std::uniform_int_distribution<uint32_t> bitsOf(0, 0xFFFFFFFFu);
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = bitsOf(random);
    float written;
    std::memcpy(&written, &bits, sizeof written);
    if (!std::isfinite(written)) continue;
    char field[kReal32FieldWidth + 1] = {};
    formatReal32Field(written, field);
    std::string token(field, kReal32FieldWidth);
    token.erase(0, token.find_first_not_of(' '));
    token.erase(token.find_last_not_of(' ') + 1);
    float reference = std::strtof(token.c_str(), nullptr);
    float value = 0;
    ASSERT_EQ(parseReal32Token(token.data(), token.data() + token.size(), value), ReadStatus::ok) << token;
    ASSERT_EQ(std::memcmp(&value, &reference, sizeof value), 0) << token;
    std::string line = token + "  , 123456789012345";
    ASSERT_EQ(parseReal32Token(line.data(), line.data() + token.size(), line.data() + line.size(), value),
              ReadStatus::ok)
        << token;
    ASSERT_EQ(std::memcmp(&value, &reference, sizeof value), 0) << token;
  }
  struct Case {
    const char* token;
    ReadStatus status;
    float value;
  };
  const Case cases[] = {
      {"3.1640482E+02", ReadStatus::ok, 316.40482f},
      {"-3.1640482e-02", ReadStatus::ok, -0.031640482f},
      {"3.1640482D+02", ReadStatus::ok, 316.40482f},
      {"+3.1640482E+02", ReadStatus::ok, 316.40482f},
      {"3.1640482E+2", ReadStatus::ok, 316.40482f},
      {"31.640482E+02", ReadStatus::ok, 3164.0482f},
      {"3.164048xE+02", ReadStatus::syntax, 0},
      {"x.1640482E+02", ReadStatus::syntax, 0},
      {"3.1640482E+0x", ReadStatus::syntax, 0},
      {"3.1640482E++2", ReadStatus::syntax, 0},
      {"3,1640482E+02", ReadStatus::syntax, 0},
      {"--3.164048E+02", ReadStatus::syntax, 0},
      {"9.9999999E+38", ReadStatus::conversion, 0},
      {"0.0000000E+00", ReadStatus::ok, 0.0f},
  };
  for (const Case& c : cases) {
    float value = 0;
    EXPECT_EQ(parseReal32Token(c.token, c.token + std::strlen(c.token), value), c.status) << c.token;
    if (c.status == ReadStatus::ok) {
      EXPECT_EQ(value, c.value) << c.token;
    }
  }
}

// The field form's own parse gives what the general parse gives, bit for
// bit, wherever it gives a value; it leaves every other token, and the
// values that one product cannot decide, to the general parse.
TEST(NumberParsing, FieldFormAgreesWithTheGeneralParse) {
  const struct {
    const char* token;
    bool taken;
  } cases[] = {
      {"3.1640482E+02", true},
      {"-8.2350397E+02", true},
      {"-0.0000000E+00", true},    // -0.0
      {"0.0000000E-99", true},
      {"1.0000000e-05", true},     // either case of the letter
      {"3.4028234E+38", true},     // just below the largest real32
      {"3.4028235E+38", false},    // above it as a double: rounded from the text
      {"3.4028237E+38", false},    // beyond: the general parse's failure
      {"1.1754944E-38", true},     // the smallest normal
      {"1.0000000E-40", false},    // subnormal
      {"1.6777217E+07", false},    // a midpoint between two real32
      {"+1.2345678E+02", false},   // a plus first
      {"1.2345678E+2", false},     // one exponent digit
      {"1.2345678D+02", false},    // another letter
      {"1,2345678E+02", false},
      {"1.234567xE+02", false},
      {"12.345678E+02", false},
      {"1.2345678E 02", false},
      {"--1.234567E+02", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const char* end = c.token + std::strlen(c.token);
    float fast = 7.0f;
    ASSERT_EQ(parseReal32FieldToken(c.token, end, fast), c.taken);
    if (!c.taken) continue;
    float general = 0.0f;
    ASSERT_EQ(parseReal32Token(c.token, end, general), ReadStatus::ok);
    EXPECT_EQ(std::memcmp(&fast, &general, sizeof fast), 0);
  }
  // Random fields over every exponent.
  std::mt19937_64 random(5);
  char token[16];
  for (int i = 0; i < 400000; ++i) {
    const uint64_t r = random();
    std::snprintf(token, sizeof token, "%s%d.%07dE%c%02d", (r & 1) ? "-" : "", static_cast<int>(r >> 1 & 7) + (r & 16 ? 1 : 0),
                  static_cast<int>((r >> 8) % 10000000), (r & 2) ? '-' : '+', static_cast<int>((r >> 40) % 100));
    const char* end = token + std::strlen(token);
    float fast = 0.0f;
    if (!parseReal32FieldToken(token, end, fast)) continue;
    float general = 0.0f;
    ASSERT_EQ(parseReal32Token(token, end, general), ReadStatus::ok) << token;
    ASSERT_EQ(std::memcmp(&fast, &general, sizeof fast), 0) << token;
  }
}

}  // namespace
}  // namespace vardo

// The free-form read over text in memory: the scanner and the conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "textio/free_form.h"
#include "textio/token_scanner.h"
#include "textio/value_reader.h"
#include "textio/value_token.h"

namespace vardo {
namespace {

// The outcome of one `readInts` call. `values` shows the targets as they stood when the read
// stopped, so a failure in the middle still shows what was stored before it. `scanned` is filled
// in only when every target was taken with status ok, and stays 0 otherwise.
struct IntRead {
  ReadStatus status = ReadStatus::ok;
  std::vector<int32_t> values;
  size_t scanned = 0;  // bytes the read used, its last line included
};

// A read of as many int32 items as `initial` holds, each starting with its
// value there.
IntRead readInts(const std::string& text, std::vector<int32_t> initial) {
  IntRead result;
  result.values = std::move(initial);
  TokenScanner scanner;
  // `startScan` gives false when no byte is left before the end of data: an empty text, or one
  // whose first line is a Ctrl-Z line. No value is asked for then, and the targets keep what
  // `initial` gave them.
  if (!startScan(scanner, text)) {
    result.status = ReadStatus::endOfData;
    return result;
  }
  // A null value, and any value asked for after a slash, returns ok without storing. So "1 2 / 9"
  // with four targets still goes through all four turns, and the last two keep their 5s. Any other
  // status stops the read with the later targets untouched.
  for (int32_t& v : result.values) {
    result.status = takeValue(scanner, v);
    if (result.status != ReadStatus::ok) return result;
  }
  // The count runs through the line feed of the line the cursor stands on, or to the end of the
  // text when there is none. In "5\*1\nnext" the cursor stops after the 1 and the count is 4;
  // words left over on a line count as used.
  result.scanned = scannedBytes(scanner);
  return result;
}

// One row of the scan table. The size of `initial` decides how many values are asked for, and a
// filler such as 9 or 5 in it makes a target that was left alone stand out from one set to 0.
struct ReadCase {
  const char* text;
  std::vector<int32_t> initial;
  ReadStatus status;
  std::vector<int32_t> expected;
  size_t scanned;  // for status ok
};

constexpr ReadStatus ok = ReadStatus::ok;
constexpr ReadStatus eof = ReadStatus::endOfData;
constexpr ReadStatus syntax = ReadStatus::syntax;
constexpr ReadStatus conversion = ReadStatus::conversion;

// The comma rows turn on whether a separator is still due. In "1,,3" the first comma closes the 1
// and the second stands for a null, giving 1, 9, 3. In "2\*,5" the comma belongs to the repeat
// form, so 5 is the third value; "2\*,,5" has one more comma, hence one more null, and 5 comes
// fourth.
TEST(FreeFormScan, Int32Reads) {
  const std::vector<ReadCase> cases = {
      {"   7   extra words\r\nnext\r\n", {0}, ok, {7}, 20},
      {"1 2 3\r\n4 5 6 7\r\n", {0, 0, 0, 0, 0, 0, 0}, ok, {1, 2, 3, 4, 5, 6, 7}, 16},
      {"1,2,3\r\n4,5,6,7\r\n", {0, 0, 0, 0, 0, 0, 0}, ok, {1, 2, 3, 4, 5, 6, 7}, 16},
      {"1 2 3\r\n\r\n   \t\r\n4 5 6 7\r\n8", {0, 0, 0, 0, 0, 0, 0}, ok, {1, 2, 3, 4, 5, 6, 7}, 24},
      {"1 2 3\n4 5 6 7\n", {0, 0, 0, 0, 0, 0, 0}, ok, {1, 2, 3, 4, 5, 6, 7}, 14},
      {"1 2 3\n4 5 6 7", {0, 0, 0, 0, 0, 0, 0}, ok, {1, 2, 3, 4, 5, 6, 7}, 13},
      {"1 ,\n 2\n", {0, 0}, ok, {1, 2}, 7},
      {"1\n,2\n", {0, 0}, ok, {1, 2}, 5},
      {"1,,3", {9, 9, 9}, ok, {1, 9, 3}, 4},
      {"1, ,3", {9, 9, 9}, ok, {1, 9, 3}, 5},
      {"1,\n,3", {9, 9, 9}, ok, {1, 9, 3}, 5},
      {",5", {9, 9}, ok, {9, 5}, 2},
      {",,", {9, 9}, ok, {9, 9}, 2},
      {"3*7 8", {0, 0, 0, 0}, ok, {7, 7, 7, 8}, 5},
      {"2* 5", {9, 9, 9}, ok, {9, 9, 5}, 4},
      {"2*,5", {9, 9, 9}, ok, {9, 9, 5}, 4},
      {"2*,,5", {9, 9, 9, 9}, ok, {9, 9, 9, 5}, 5},
      {"2* ,5", {9, 9, 9}, ok, {9, 9, 5}, 5},
      {"5*1\nnext", {0, 0}, ok, {1, 1}, 4},
      {"1 2 / 9", {0, 0, 5, 5}, ok, {1, 2, 5, 5}, 7},
      {"1 2/\n9\n", {0, 0, 5}, ok, {1, 2, 5}, 5},
      {"1,/", {0, 5}, ok, {1, 5}, 3},
      {"T F .t .False", {0, 0, 5, 5}, ok, {-1, 0, -1, 0}, 13},
      {"2*T", {0, 0}, ok, {-1, -1}, 3},
      {"1.5 -3.9 3.9 1E3", {0, 0, 0, 0}, ok, {1, -3, 3, 1000}, 16},
      {"-2147483648 2147483647", {0, 0}, ok, {INT32_MIN, INT32_MAX}, 22},
      {"1\t2\r3", {0, 0, 0}, ok, {1, 2, 3}, 5},
      {"  \n\x1a\n7\n", {0}, eof, {0}, 0},       // the Ctrl-Z line ends the data
      {"1\n\x1a\r\n2\n", {0, 0}, eof, {1, 0}, 0},
      {"1\n\x1a", {0, 0}, eof, {1, 0}, 0},
      {"1\n\x1a 2\n", {0, 0}, syntax, {1, 0}, 0},  // not a Ctrl-Z line alone
      {"1\n\x1a\r", {0, 0}, syntax, {1, 0}, 0},    // a CR with no LF is no line end
      {"\x1a\n1\n", {0}, eof, {0}, 0},
      {"", {0}, eof, {0}, 0},
      {"1 2", {0, 0, 0}, eof, {1, 2, 0}, 0},
      {"1,", {0, 0}, eof, {1, 0}, 0},
      {"   \n\n", {0}, eof, {0}, 0},
      {"2147483648", {0}, conversion, {0}, 0},
      {"-2147483649", {0}, conversion, {0}, 0},
      {"2147483648.0", {0}, conversion, {0}, 0},
      {"1E10", {0}, conversion, {0}, 0},
      {"1E99999999999999", {0}, conversion, {0}, 0},
      {"12a", {0}, syntax, {0}, 0},
      {"0*5", {0}, syntax, {0}, 0},
      {"0*", {0}, syntax, {0}, 0},
      {"-2*5", {0}, syntax, {0}, 0},
      {"*5", {0}, syntax, {0}, 0},
      {"2*3*4", {0}, syntax, {0}, 0},
      {"'abc'", {0}, syntax, {0}, 0},
      {"\"abc\"", {0}, syntax, {0}, 0},
      {"(1,2)", {0}, syntax, {0}, 0},
      {"1 2 NaN", {0, 0, 0}, syntax, {1, 2, 0}, 0},
  };
  for (const auto& c : cases) {
    IntRead r = readInts(c.text, c.initial);
    EXPECT_EQ(r.status, c.status) << '"' << c.text << '"';
    // The values are compared for failing reads too: a token is parsed into a copy and stored only
    // on success, so "1 2 NaN" must leave 1, 2 and the third target's own 0.
    EXPECT_EQ(r.values, c.expected) << '"' << c.text << '"';
    if (c.status == ok) {
      EXPECT_EQ(r.scanned, c.scanned) << '"' << c.text << '"';
    }
  }
}

// Guards the use of one value to choose the target of the next. If storing were put off until the
// read ends, `index` would still be 0 at the second call and 40 would land in `row[0]`.
TEST(FreeFormScan, EachValueIsStoredBeforeTheNextIsTaken) {
  // The first value says which item the second goes into.
  std::string text = "2 40";
  int32_t index = 0;
  int32_t row[3] = {0, 0, 0};
  TokenScanner scanner;
  ASSERT_TRUE(startScan(scanner, text));
  ASSERT_EQ(takeValue(scanner, index), ReadStatus::ok);
  // `row[index]` is worked out only after the call before it has returned, so it already means
  // `row[2]` here.
  ASSERT_EQ(takeValue(scanner, row[index]), ReadStatus::ok);
  EXPECT_EQ(row[2], 40);
}

// `value` counts only for status ok; the 0 in the failing rows is a filler that is not compared.
struct Int32TokenCase {
  const char* token;
  TokenStatus status;
  int32_t value;
};

// Fractions are dropped towards zero before the range is judged, so "2147483647.9" fits while
// "-2147483649.0" does not. A sign after the digits starts an exponent without a letter: "2-1" is
// 0.2 and gives 0, "1.5+3" gives 1500. Truth words give -1 and 0.
TEST(ValueToken, Int32Forms) {
  const Int32TokenCase cases[] = {
      {"42", TokenStatus::ok, 42},
      {"+42", TokenStatus::ok, 42},
      {"-0", TokenStatus::ok, 0},
      {"000000000000000000000000042", TokenStatus::ok, 42},
      {"1.5", TokenStatus::ok, 1},
      {"-1.5", TokenStatus::ok, -1},
      {".5", TokenStatus::ok, 0},
      {"5.", TokenStatus::ok, 5},
      {"1E3", TokenStatus::ok, 1000},
      {"1.5+3", TokenStatus::ok, 1500},
      {"2-1", TokenStatus::ok, 0},
      {"1+3", TokenStatus::ok, 1000},
      {"15d-1", TokenStatus::ok, 1},
      {"1q2", TokenStatus::ok, 100},
      {"7E", TokenStatus::ok, 7},
      {"2147483647.9", TokenStatus::ok, INT32_MAX},
      {"-2147483648.9", TokenStatus::ok, INT32_MIN},
      {"-2147483649.0", TokenStatus::conversion, 0},
      {"1E-99999", TokenStatus::ok, 0},
      {"123456789012345678901234567890E-25", TokenStatus::ok, 12345},
      {"t", TokenStatus::ok, -1},
      {"FALSE", TokenStatus::ok, 0},
      {".TRUE.", TokenStatus::ok, -1},
      {"+", TokenStatus::syntax, 0},
      {"-", TokenStatus::syntax, 0},
      {".", TokenStatus::syntax, 0},
      {"1..5", TokenStatus::syntax, 0},
      {"1.5.", TokenStatus::syntax, 0},
      {"1E3E", TokenStatus::syntax, 0},
      {"1E3D2", TokenStatus::syntax, 0},
      {"+-1", TokenStatus::syntax, 0},
      {"1E+-3", TokenStatus::syntax, 0},
      {"1+-3", TokenStatus::syntax, 0},
      {"E5", TokenStatus::syntax, 0},
      {".E5", TokenStatus::syntax, 0},
      {"-E5", TokenStatus::syntax, 0},
      {"1E+", TokenStatus::syntax, 0},
      {"1-", TokenStatus::syntax, 0},
      {"1E3.0", TokenStatus::syntax, 0},
      {"1x", TokenStatus::syntax, 0},
      {"Infinity", TokenStatus::syntax, 0},
      {"1E3+2", TokenStatus::syntax, 0},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    TokenStatus status = convertInt32Token(c.token, c.token + std::strlen(c.token), value);
    EXPECT_EQ(status, c.status) << c.token;
    if (c.status == TokenStatus::ok) {
      EXPECT_EQ(value, c.value) << c.token;
    }
  }
}

// As for the int32 cases, `value` is compared only when the status is ok.
struct Real32TokenCase {
  const char* token;
  TokenStatus status;
  float value;
};

// Ties go to the even neighbour: 16777217 lies halfway between 16777216 and 16777218 and gives the
// first, while 16777219 gives 16777220. Too large a value is a conversion error, but too small a
// one is ok and gives zero.
TEST(ValueToken, Real32Forms) {
  const float denormMin = std::numeric_limits<float>::denorm_min();
  const Real32TokenCase cases[] = {
      {"16777217", TokenStatus::ok, 16777216.0f},
      {"16777219", TokenStatus::ok, 16777220.0f},
      {"1.5", TokenStatus::ok, 1.5f},
      {"1.5E3", TokenStatus::ok, 1500.0f},
      {"1.5d-3", TokenStatus::ok, 1.5e-3f},
      {"1.5D-3", TokenStatus::ok, 1.5e-3f},
      {"1.5Q3", TokenStatus::ok, 1500.0f},
      {"1.5q3", TokenStatus::ok, 1500.0f},
      {"1.5+3", TokenStatus::ok, 1500.0f},
      {"1.5-3", TokenStatus::ok, 1.5e-3f},
      {"1.5E", TokenStatus::ok, 1.5f},
      {"5.E2", TokenStatus::ok, 500.0f},
      {".5", TokenStatus::ok, 0.5f},
      {"-7", TokenStatus::ok, -7.0f},
      {"T", TokenStatus::ok, -1.0f},
      {".f", TokenStatus::ok, 0.0f},
      {"3.4028235E+38", TokenStatus::ok, std::numeric_limits<float>::max()},
      {"3.40282356779733661e38", TokenStatus::ok, std::numeric_limits<float>::max()},
      {"1E39", TokenStatus::conversion, 0},
      {"-1E39", TokenStatus::conversion, 0},
      {"3.40282357E38", TokenStatus::conversion, 0},
      {"340282356779733661637539395458142568448", TokenStatus::conversion, 0},  // the tie to 2^128
      {"1E-46", TokenStatus::ok, 0.0f},
      {"1E-99999999999", TokenStatus::ok, 0.0f},
      {"1.4E-45", TokenStatus::ok, denormMin},
      // Half the smallest subnormal is 7.00649232162408535...e-46.
      {"7.0064923216240853e-46", TokenStatus::ok, 0.0f},
      {"7.0064923216240854e-46", TokenStatus::ok, denormMin},
      {"1.1754942E-38", TokenStatus::ok, std::nextafter(std::numeric_limits<float>::min(), 0.0f)},
      {"0.1", TokenStatus::ok, 0.1f},
      {"0.000000000000000000000000000000000000000000000000001E51", TokenStatus::ok, 1.0f},
      {"1e", TokenStatus::ok, 1.0f},
      {"12a", TokenStatus::syntax, 0},
      {"NaN", TokenStatus::syntax, 0},
  };
  for (const auto& c : cases) {
    float value = 0;
    TokenStatus status = convertReal32Token(c.token, c.token + std::strlen(c.token), value);
    EXPECT_EQ(status, c.status) << c.token;
    if (c.status == TokenStatus::ok) {
      // Bytes are compared rather than values, because == would let a zero of the wrong sign pass.
      EXPECT_EQ(std::memcmp(&value, &c.value, sizeof value), 0) << c.token << " gave " << value;
    }
  }
}

TEST(ValueToken, MinusZeroKeepsItsSign) {
  for (const char* token : {"-0", "-0.0", "-0E5", "-0.000"}) {
    // Starts away from zero, so that a call which stored nothing would be noticed.
    float value = 1;
    ASSERT_EQ(convertReal32Token(token, token + std::strlen(token), value), TokenStatus::ok);
    // -0 and +0 compare equal, so the sign bit has to be looked at separately.
    EXPECT_TRUE(value == 0 && std::signbit(value)) << token;
  }
}

// Rounds like the C library's correctly rounded conversion, on the strings
// where rounding is hard: halfway between two real32 values, a hair on
// either side of halfway, long digit strings, the subnormal range.
TEST(ValueToken, Real32RoundingAgreesWithExactReference) {
  // The fixed seed gives the same tokens on every run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 random(4242);
  // The upper bound is one below the bits of the largest finite real32, so the next value up,
  // taken in the loop below, is still finite. Starting at 1 leaves out zero.
  std::uniform_int_distribution<uint32_t> finitePositive(1, 0x7f7ffffeu);
  // A failed ASSERT leaves only this lambda, so the loops that call it go on to the next token.
  auto check = [](const std::string& token) {
    float value = 0;
    TokenStatus status = convertReal32Token(token.data(), token.data() + token.size(), value);
    float reference = std::strtof(token.c_str(), nullptr);
    // `strtof` gives infinity for a value out of range, where the converter reports a status
    // instead; there is no value to compare then.
    if (std::isinf(reference)) {
      ASSERT_EQ(status, TokenStatus::conversion) << token;
      return;
    }
    ASSERT_EQ(status, TokenStatus::ok) << token;
    ASSERT_EQ(std::memcmp(&value, &reference, sizeof value), 0) << token;
    // The reader may look past the token, up to the end of its text: what
    // follows a token changes nothing.
    std::string followed = token + " 1234567890123456789";
    float ahead = 0;
    // The second argument still ends the token, and the third only says how far bytes may be read.
    // Taking in the digits that follow would change the value or the status.
    ASSERT_EQ(convertReal32Token(followed.data(), followed.data() + token.size(),
                                 followed.data() + followed.size(), ahead),
              TokenStatus::ok)
        << token;
    ASSERT_EQ(std::memcmp(&ahead, &reference, sizeof ahead), 0) << token;
  };
  char text[512];
  for (int i = 0; i < 20000; ++i) {
    uint32_t bits = finitePositive(random);
    // The mask clears the exponent and sign bits. What is left can be zero, which the next line
    // turns into the smallest subnormal.
    if (i % 3 == 0) bits &= 0x007fffffu;  // subnormal
    if (bits == 0) bits = 1;
    float low;
    std::memcpy(&low, &bits, sizeof low);
    float high = std::nextafter(low, std::numeric_limits<float>::infinity());
    // The midpoint of two neighbouring real32 values needs at most one bit more than their 24,
    // which a double holds without rounding.
    double halfway = (static_cast<double>(low) + static_cast<double>(high)) / 2;  // exact
    // A midpoint in the subnormal range is a multiple of 2^-150 and needs at most about 113
    // significant digits, so the 161 written here spell it out in full and the text is a true tie.
    std::snprintf(text, sizeof text, "%.160e", halfway);
    std::string exact = text;
    check(exact);
    // A hair above: one more digit at the end of the exact text.
    std::string mantissa = exact.substr(0, exact.find('e'));
    std::string exponent = exact.substr(exact.find('e'));
    // Even one digit this far out must break the tie upwards, so a converter that ignored late
    // digits would fail where the even neighbour is the lower one.
    check(mantissa + "1" + exponent);
    // A hair below: the exact text cut after 20 and 40 digits.
    check(mantissa.substr(0, 22) + exponent);
    // 42 characters are the first digit, the point and 40 decimals. Where the digits cut off are
    // all zeros the text is still the exact tie, which does no harm because `check` takes its
    // answer from `strtof`.
    check(mantissa.substr(0, 42) + exponent);
    // The halfway value cut to 19, 17 and 16 digits: a hair to one side,
    // within a few ulps of a double product.
    for (int digits : {18, 16, 15}) {
      // `snprintf` rounds to the digits asked for, so the text can fall above the midpoint as well
      // as below it.
      std::snprintf(text, sizeof text, "%.*e", digits, halfway);
      check(text);
    }
    // Nearby short strings, written as the field writer and as people do.
    std::snprintf(text, sizeof text, "%.8E", halfway);
    check(text);
    // Nine significant digits are enough to tell any real32 from its neighbours, so this text must
    // read back as `low`.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(low));
    check(text);
  }
  // Long random digit strings with every exponent.
  std::uniform_int_distribution<int> digit(0, 9);
  // With up to 60 digits in front, these exponents reach past both ends of the range, so overflow
  // and underflow to zero are met as well as ordinary values.
  std::uniform_int_distribution<int> exponentOf(-70, 45);
  std::uniform_int_distribution<int> lengthOf(1, 60);
  for (int i = 0; i < 20000; ++i) {
    std::string token;
    int length = lengthOf(random);
    for (int k = 0; k < length; ++k) token += static_cast<char>('0' + digit(random));
    // A token of one digit gets its point in front, as in ".5", which is a valid form.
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
TEST(ValueToken, WrittenFieldsReadBackAsTheirText) {
  std::mt19937 random(99);
  std::uniform_int_distribution<uint32_t> bitsOf(0, 0xFFFFFFFFu);
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = bitsOf(random);
    float written;
    std::memcpy(&written, &bits, sizeof written);
    // Random bits also give infinities and NaNs, whose text the converter would not take as a
    // number.
    if (!std::isfinite(written)) continue;
    char field[kReal32FieldWidth + 1] = {};
    formatReal32Field(written, field);
    std::string token(field, kReal32FieldWidth);
    token.erase(0, token.find_first_not_of(' '));
    token.erase(token.find_last_not_of(' ') + 1);
    // The reference is the value of the text, not `written`, so this test does not ask the writer
    // to keep enough digits to restore the number.
    float reference = std::strtof(token.c_str(), nullptr);
    float value = 0;
    ASSERT_EQ(convertReal32Token(token.data(), token.data() + token.size(), value), TokenStatus::ok) << token;
    ASSERT_EQ(std::memcmp(&value, &reference, sizeof value), 0) << token;
    std::string line = token + "  , 123456789012345";
    // Here 19 more bytes may be read after the token, while the call above ends the readable bytes
    // with the token. Both must give the same value.
    ASSERT_EQ(convertReal32Token(line.data(), line.data() + token.size(), line.data() + line.size(), value),
              TokenStatus::ok)
        << token;
    ASSERT_EQ(std::memcmp(&value, &reference, sizeof value), 0) << token;
  }
  struct Case {
    const char* token;
    TokenStatus status;
    float value;
  };
  // Most rows change the shape of "3.1640482E+02" in one place. A comma inside fails as syntax
  // here because the converter gets the whole token; it is the scanner that would split there.
  // "9.9999999E+38" has the plain shape but is beyond the largest real32.
  const Case cases[] = {
      {"3.1640482E+02", TokenStatus::ok, 316.40482f},
      {"-3.1640482e-02", TokenStatus::ok, -0.031640482f},
      {"3.1640482D+02", TokenStatus::ok, 316.40482f},
      {"+3.1640482E+02", TokenStatus::ok, 316.40482f},
      {"3.1640482E+2", TokenStatus::ok, 316.40482f},
      {"31.640482E+02", TokenStatus::ok, 3164.0482f},
      {"3.164048xE+02", TokenStatus::syntax, 0},
      {"x.1640482E+02", TokenStatus::syntax, 0},
      {"3.1640482E+0x", TokenStatus::syntax, 0},
      {"3.1640482E++2", TokenStatus::syntax, 0},
      {"3,1640482E+02", TokenStatus::syntax, 0},
      {"--3.164048E+02", TokenStatus::syntax, 0},
      {"9.9999999E+38", TokenStatus::conversion, 0},
      {"0.0000000E+00", TokenStatus::ok, 0.0f},
  };
  for (const Case& c : cases) {
    float value = 0;
    EXPECT_EQ(convertReal32Token(c.token, c.token + std::strlen(c.token), value), c.status) << c.token;
    if (c.status == TokenStatus::ok) {
      EXPECT_EQ(value, c.value) << c.token;
    }
  }
}

// Tokens of every length from 1 to 40 between separators of every kind: the
// scanner finds each token whole, however it falls against the blocks of
// bytes it looks at together.
TEST(FreeFormScan, TokensOfEveryLengthBetweenEverySeparator) {
  std::mt19937 random(777);
  // No entry holds more than one comma, so none makes a null value, and none is empty, so two
  // tokens cannot run together.
  const char* separators[] = {" ", "   ", ",", " , ", "\r\n", "\n  ", "\t", "                  "};
  // The range of `separatorOf` must match the number of entries in `separators`, since it indexes
  // the array directly.
  std::uniform_int_distribution<int> digit(0, 9), lengthOf(1, 40), separatorOf(0, 7);
  std::string text;
  std::vector<float> expected;
  for (int i = 0; i < 5000; ++i) {
    std::string token;
    int length = lengthOf(random);
    for (int k = 0; k < length; ++k) token += static_cast<char>('0' + digit(random));
    if (length > 2 && i % 3 == 0) token[static_cast<size_t>(length / 2)] = '.';
    // Puts an exponent of two digits at the end: "12345" becomes "12E-45". At length 5 a point
    // sits just where the "E-" goes and is replaced by it; at length 4 it would end up inside the
    // exponent, hence the lower limit.
    if (length > 4 && length <= 30 && i % 5 == 0) token.replace(token.size() - 3, 1, "E-");
    if (i % 2 == 0) token.insert(0, "-");
    // Forty digits alone can reach nearly 1e40, above the largest real32; scaled by 1e-20 they
    // stay below 1e20.
    if (length > 30) token += "E-20";  // within the range of real32
    float value = 0;
    // The expected value comes from the converter itself, so this test judges only where the
    // scanner begins and ends each token, not the rounding.
    ASSERT_EQ(convertReal32Token(token.data(), token.data() + token.size(), value), TokenStatus::ok)
        << token;
    expected.push_back(value);
    text += token;
    text += separators[separatorOf(random)];
  }
  TokenScanner scanner;
  // The scanner keeps pointers into `text`, so the text must be complete by now: appending later
  // could move its bytes.
  ASSERT_TRUE(startScan(scanner, text));
  for (size_t i = 0; i < expected.size(); ++i) {
    float value = 0;
    // The test stops at the first mismatch, since one token split or joined wrongly would shift
    // all the values after it.
    ASSERT_EQ(takeValue(scanner, value), ReadStatus::ok) << i;
    ASSERT_EQ(std::memcmp(&value, &expected[i], sizeof value), 0) << i;
  }
}

}  // namespace
}  // namespace vardo

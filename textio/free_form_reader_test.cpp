// The free-form statement reader over text in memory.
#include "textio/free_form_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "textio/number_parsing.h"

namespace vardo {
namespace {

// The outcome of one read. After a status other than ok, values holds what was stored before the
// stop, the remaining items keep their initial numbers, and scanned stays 0.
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
  // The scanner points into text and holds no copy, so it must not outlive the string.
  TokenScanner scanner;
  if (!startScan(scanner, text)) {
    result.status = ReadStatus::endOfData;
    return result;
  }
  // The reference lets takeValue work on the item itself, so a null value shows as the initial
  // number left in place: in "1,,3" with items {9, 9, 9} the middle 9 survives.
  for (int32_t& v : result.values) {
    result.status = takeValue(scanner, v);
    if (result.status != ReadStatus::ok) return result;
  }
  result.scanned = scannedBytes(scanner);
  return result;
}

// The size of initial sets how many values the read asks for. Initial numbers such as 9 or 5 tell
// an item left alone from one that had 0 stored.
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

TEST(FreeFormScan, Int32Reads) {
  // In the first row 18 characters and CR LF make 20 bytes: the rest of the line is dropped, but
  // "next" stays unread. A line end before a comma adds no null value, so "1\n,2" gives 1 and 2.
  // The comma after "2*" closes the form: "2*,5" is two nulls and a 5, while "2*,,5" has a third
  // null. "5*1" read into two items drops the three values still owed. Reals are cut toward zero,
  // -3.9 to -3, and T stores -1.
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
    EXPECT_EQ(r.values, c.expected) << '"' << c.text << '"';
    if (c.status == ok) {
      EXPECT_EQ(r.scanned, c.scanned) << '"' << c.text << '"';
    }
  }
}

TEST(FreeFormScan, EachValueIsStoredBeforeTheNextIsTaken) {
  // The first value says which item the second goes into.
  std::string text = "2 40";
  int32_t index = 0;
  int32_t row[3] = {0, 0, 0};
  TokenScanner scanner;
  ASSERT_TRUE(startScan(scanner, text));
  ASSERT_EQ(takeValue(scanner, index), ReadStatus::ok);
  // The argument row[index] is formed only after the call above has stored 2, and the ASSERT there
  // keeps a failed take from going on with a wrong index.
  ASSERT_EQ(takeValue(scanner, row[index]), ReadStatus::ok);
  EXPECT_EQ(row[2], 40);
}

// Tokens of every length from 1 to 40 between separators of every kind: the
// scanner finds each token whole, however it falls against the blocks of
// bytes it looks at together.
TEST(FreeFormScan, TokensOfEveryLengthBetweenEverySeparator) {
  std::mt19937 random(777);
  const char* separators[] = {" ", "   ", ",", " , ", "\r\n", "\n  ", "\t", "                  "};
  // The bounds of separatorOf must match the eight entries above. None of those holds two commas,
  // which would put a null value between tokens.
  std::uniform_int_distribution<int> digit(0, 9), lengthOf(1, 40), separatorOf(0, 7);
  std::string text;
  std::vector<float> expected;
  for (int i = 0; i < 5000; ++i) {
    std::string token;
    int length = lengthOf(random);
    for (int k = 0; k < length; ++k) token += static_cast<char>('0' + digit(random));
    if (length > 2 && i % 3 == 0) token[static_cast<size_t>(length / 2)] = '.';
    // The third character from the end becomes "E-", so the last two digits turn into the
    // exponent: "12345" gives "12E-45". A point set above is at or before that place and never
    // lands in the exponent.
    if (length > 4 && length <= 30 && i % 5 == 0) token.replace(token.size() - 3, 1, "E-");
    if (i % 2 == 0) token.insert(0, "-");
    if (length > 30) token += "E-20";  // within the range of real32
    float value = 0;
    // The expected value comes from parsing the token alone, so a later difference points to how
    // the scanner cut the text.
    ASSERT_EQ(parseReal32Token(token.data(), token.data() + token.size(), value), ReadStatus::ok)
        << token;
    expected.push_back(value);
    text += token;
    text += separators[separatorOf(random)];
  }
  TokenScanner scanner;
  ASSERT_TRUE(startScan(scanner, text));
  for (size_t i = 0; i < expected.size(); ++i) {
    float value = 0;
    ASSERT_EQ(takeValue(scanner, value), ReadStatus::ok) << i;
    // Bytes are compared so that -0.0 and 0.0 count as different. The first mismatch ends the
    // test, since one wrongly cut token can shift the values after it.
    ASSERT_EQ(std::memcmp(&value, &expected[i], sizeof value), 0) << i;
  }
}

}  // namespace
}  // namespace vardo

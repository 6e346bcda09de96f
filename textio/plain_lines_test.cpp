// Plain lines: which lines the fast way takes, the tokens it finds on them,
// and that its integers are those of the general parse.
#include "textio/plain_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/number_parsing.h"

namespace vardo {
namespace {

// The tokens of the line at the start of text, or a note of why there are
// none; the text is copied into memory of its own size, so that a read past
// its end is caught by the sanitizer.
std::string split(const std::string& text, int count) {
  std::vector<char> own(text.begin(), text.end());
  std::vector<PlainToken> tokens(static_cast<size_t>(count));
  const size_t bytes = splitPlainLine(std::string_view(own.data(), own.size()), tokens.data(), count);
  if (bytes == 0) return "not plain";
  std::string out = std::to_string(bytes) + ":";
  for (const PlainToken& t : tokens) out += "[" + std::string(t.begin, t.end) + "]";
  return out;
}

TEST(PlainLines, TakesLinesOfExactlyTheValuesWanted) {
  const std::string wide(70, ' ');  // a line longer than the 64 bytes looked at at once
  struct Case {
    std::string text;
    int count;
    std::string expected;
  };
  const Case cases[] = {
      {"          32           0           1           1\r\nnext\r\n", 4, "50:[32][0][1][1]"},
      {"1 2 3\n", 3, "6:[1][2][3]"},
      {"\t1\t-0.0 \r 2.5E+03\r\n", 3, "19:[1][-0.0][2.5E+03]"},
      {"7", 1, "not plain"},                            // no line end before the text ends
      {"7 \r\n", 1, "4:[7]"},
      {"1 2\n3\n", 3, "not plain"},                     // the values go on on the next line
      {"1 2 3 4\n", 3, "not plain"},                    // a value more than wanted
      {"\n1 2 3\n", 3, "not plain"},                    // a blank line first
      {"1, 2 3\n", 3, "not plain"},
      {"1 2 3/\n", 3, "not plain"},
      {"1 2*3\n", 3, "not plain"},
      {"1 2 3\n4,5/6*\n", 3, "6:[1][2][3]"},           // what follows the line end is not looked at
      {"\x1a\r\n1 2 3\n", 3, "not plain"},             // the Ctrl-Z line ends the data
      {"\x1a 2 3\n", 3, "6:[\x1a][2][3]"},             // a token like any other (its parse fails)
      {"", 1, "not plain"},
      // Tokens across the 64-byte steps, and a line end at the last byte of one.
      {wide + "123456789 -5 x\r\n", 3, "86:[123456789][-5][x]"},
      {std::string(59, ' ') + "12345678 9\n", 2, "70:[12345678][9]"},
      {std::string(61, ' ') + "12\n", 1, "64:[12]"},
      {std::string(62, ' ') + "12\n" + wide, 1, "65:[12]"},
      {std::string(64, ' ') + "12\n", 1, "67:[12]"},
      {std::string(127, ' ') + "1\n", 1, "129:[1]"},
      {std::string(130, ' ') + "1 2", 2, "not plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text, c.count), c.expected) << c.text;
}

TEST(PlainLines, IntegersAreThoseOfTheGeneralParse) {
  struct Case {
    std::string token;
    bool taken;  // the fast way reads it; otherwise the line goes the general way
  };
  const Case cases[] = {
      {"0", true},           {"-0", true},        {"+7", true},           {"007", true},
      {"999999999", true},   {"-999999999", true}, {"1234567890", false}, {"-2147483648", false},
      {"", false},           {"-", false},        {"+", false},           {"1.0", false},
      {"1e2", false},        {"T", false},        {".F.", false},         {"12a", false},
      {"1-", false},         {"--1", false},      {" 1", false},
  };
  for (const Case& c : cases) {
    int32_t plain = 12345;
    const bool taken = parsePlainInt32({c.token.data(), c.token.data() + c.token.size()}, plain);
    EXPECT_EQ(taken, c.taken) << c.token;
    if (!taken) {
      EXPECT_EQ(plain, 12345) << c.token << ": nothing is stored";
      continue;
    }
    int32_t general = 12345;
    EXPECT_EQ(parseInt32Token(c.token.data(), c.token.data() + c.token.size(), general), ReadStatus::ok);
    EXPECT_EQ(plain, general) << c.token;
  }
}

}  // namespace
}  // namespace vardo

// Fixed layouts: their lines built and taken apart in memory.
#include "textio/fixed_layout.h"

#include <gtest/gtest.h>

#include <string>


namespace vardo::testing {
namespace {

TEST(FixedLayoutLines, Text) {
  std::string text1 = "Beam under load" + std::string(240, ' ');
  EXPECT_EQ(fixedLayoutLines(Layout::banner, {kBannerText}), "\r\n * vardo *\r\n");
  std::string line = fixedLayoutLines(Layout::stringLine, {text1});
  EXPECT_EQ(line.size(), 257u);
  EXPECT_EQ(line, text1 + "\r\n");
  EXPECT_EQ(fixedLayoutLines(Layout::stringLine, {"label 1             "}), "label 1             \r\n");
}

TEST(FixedLayoutLines, TakesLinesAndFillsItems) {
  struct Case {
    std::string text;
    size_t width;
    std::string item;
    size_t bytes;
  };
  const std::string long300(300, 'x');
  const Case cases[] = {
      {"Beam under load\r\nnext", 255, "Beam under load" + std::string(240, ' '), 17},
      {"Beam under load\nnext", 255, "Beam under load" + std::string(240, ' '), 16},
      {"Beam under load", 255, "Beam under load" + std::string(240, ' '), 15},
      {long300 + "\r\n", 255, std::string(255, 'x'), 302},
      {"\r\n", 255, std::string(255, ' '), 2},
      {"a, b / c 'd'\r\n", 20, "a, b / c 'd'        ", 14},
      {"\ttab\r\n", 6, "\ttab  ", 6},
      // A CR is dropped only with an LF after it: a last line keeps it, and
      // Ctrl-Z then CR is a line of two characters, not the end of the data.
      {"L4\r", 4, "L4\r ", 3},
      {"\x1a\r", 3, "\x1a\r ", 2},
  };
  for (const auto& c : cases) {
    TextLine line = nextTextLine(c.text);
    ASSERT_TRUE(line.present);
    EXPECT_EQ(line.bytes, c.bytes);
    std::string item(c.width, '?');
    fillTextItem(item, line.characters);
    EXPECT_EQ(item, c.item);
  }
  for (std::string_view noLine : {std::string_view(""), std::string_view("\x1a"), std::string_view("\x1a\r\nmore"),
                                  std::string_view("\x1a\n")}) {
    EXPECT_FALSE(nextTextLine(noLine).present);
  }
  EXPECT_TRUE(nextTextLine("\x1a more\r\n").present);
}

}  // namespace
}  // namespace vardo::testing

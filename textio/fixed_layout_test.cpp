// Fixed-layout statements: their lines built and taken apart in memory, and
// the text and label lines through a real file.
#include "textio/fixed_layout.h"

#include <string>

#include "tests/support/channel_testing.h"
#include "textio/free_form_channels.h"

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

class FixedLayoutStatements : public ChannelTest {
 protected:
  void openWith(const std::string& name, const std::string& bytes) {
    writeFile(dir.file(name), bytes);
    openChannel(2, dir.file(name), "OLD");
  }
};

TEST_F(FixedLayoutStatements, TextAndLabelLinesPassThroughWhole) {
  std::string text1 = "Beam under load" + std::string(240, ' ');
  std::string text2(255, 'z');
  std::string label = "a, b / c 'd'        ";
  writeFile(dir.file("COMNEL.DAT"), "old\r\n");
  openChannel(2, dir.file("COMNEL.DAT"), "OLD");
  fixedLayoutWrite(2, Layout::stringLine, {text1});
  fixedLayoutWrite(2, Layout::stringLine, {text2});
  fixedLayoutWrite(2, Layout::stringLine, {label});
  closeChannel(2);
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), text1 + "\r\n" + text2 + "\r\n" + label + "\r\n");

  openWith("text.dat", "Beam under load\n" + std::string(300, 'x') + "\r\n\r\n" + "a, b / c 'd'\r\n   3 4\r\nlast");
  std::string text(255, '?');
  std::string short20(20, '?');
  fixedLayoutRead(2, Layout::stringLine, {std::span<char>(text)});
  EXPECT_EQ(text, text1);
  fixedLayoutRead(2, Layout::stringLine, {std::span<char>(text)});
  EXPECT_EQ(text, std::string(255, 'x'));
  fixedLayoutRead(2, Layout::stringLine, {std::span<char>(text)});
  EXPECT_EQ(text, std::string(255, ' '));
  fixedLayoutRead(2, Layout::stringLine, {std::span<char>(short20)});
  EXPECT_EQ(short20, label);
  int32_t a = 0, b = 0;
  freeFormRead(2, {item(a), item(b)});
  EXPECT_EQ(a * 10 + b, 34);
  fixedLayoutRead(2, Layout::stringLine, {std::span<char>(short20)});
  EXPECT_EQ(short20, "last" + std::string(16, ' '));
}

}  // namespace
}  // namespace vardo::testing

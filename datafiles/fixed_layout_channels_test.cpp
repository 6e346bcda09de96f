// Fixed-layout statements on a channel: text and label lines through a real
// file.
#include "datafiles/fixed_layout_channels.h"

#include <string>

#include "datafiles/free_form_channels.h"
#include "tests/support/channel_testing.h"

namespace vardo::testing {
namespace {

// Each read or write in the test names channel 2, which openWith leaves open on the new file.
class FixedLayoutStatements : public ChannelTest {
 protected:
  void openWith(const std::string& name, const std::string& bytes) {
    writeFile(dir.file(name), bytes);
    openChannel(2, dir.file(name), "OLD");
  }
};

TEST_F(FixedLayoutStatements, TextAndLabelLinesPassThroughWhole) {
  std::string text1 = "Beam under load" + std::string(240, ' ');
  // Both texts are 255 characters long, the first as 15 letters and blanks plus 240 blanks, and
  // the label is 20 with its 8 trailing blanks.
  std::string text2(255, 'z');
  std::string label = "a, b / c 'd'        ";
  writeFile(dir.file("COMNEL.DAT"), "old\r\n");
  openChannel(2, dir.file("COMNEL.DAT"), "OLD");
  fixedLayoutWrite(2, Layout::stringLine, {text1});
  fixedLayoutWrite(2, Layout::stringLine, {text2});
  fixedLayoutWrite(2, Layout::stringLine, {label});
  closeChannel(2);
  // Trailing blanks are written out, and nothing of the old contents is left.
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), text1 + "\r\n" + text2 + "\r\n" + label + "\r\n");

  openWith("text.dat", "Beam under load\n" + std::string(300, 'x') + "\r\n\r\n" + "a, b / c 'd'\r\n   3 4\r\nlast");
  std::string text(255, '?');
  std::string short20(20, '?');
  // The '?' fill shows that a read sets the whole target: a short line is padded with blanks, 300
  // x's are cut to 255, and an empty line gives blanks only.
  fixedLayoutRead(2, Layout::stringLine, {std::span<char>(text)});
  EXPECT_EQ(text, text1);
  fixedLayoutRead(2, Layout::stringLine, {std::span<char>(text)});
  EXPECT_EQ(text, std::string(255, 'x'));
  fixedLayoutRead(2, Layout::stringLine, {std::span<char>(text)});
  EXPECT_EQ(text, std::string(255, ' '));
  fixedLayoutRead(2, Layout::stringLine, {std::span<char>(short20)});
  EXPECT_EQ(short20, label);
  int32_t a = 0, b = 0;
  // A free-form read takes its turn between text lines: 3 and 4 give 3 * 10 + 4 = 34.
  freeFormRead(2, {item(a), item(b)});
  EXPECT_EQ(a * 10 + b, 34);
  // The last line counts although no line end follows it.
  fixedLayoutRead(2, Layout::stringLine, {std::span<char>(short20)});
  EXPECT_EQ(short20, "last" + std::string(16, ' '));
}

}  // namespace
}  // namespace vardo::testing

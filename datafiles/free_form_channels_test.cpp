// Free-form statements through real files and the console, and the failures
// of text statements on a channel.
#include "datafiles/free_form_channels.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/channel_testing.h"
#include "datafiles/fixed_layout_channels.h"

namespace vardo::testing {
namespace {

class TextStatements : public ChannelTest {
 protected:
  // Leaves channel 2 open at the start of a file holding exactly these bytes, and returns its
  // path.
  std::string openWith(const std::string& name, const std::string& bytes) {
    writeFile(dir.file(name), bytes);
    openChannel(2, dir.file(name), "OLD");
    return dir.file(name);
  }
};

TEST_F(TextStatements, EachReadBeginsOnTheLineAfterTheLastOneItTookValuesFrom) {
  // The first read takes only the 7, and "extra words" goes with the rest of its line without
  // being scanned as a value.
  openWith("TEMP.DAT", "   7   extra words\r\n1 2 3\r\n\r\n4,5,\n6 7 8 9\n  10");
  int32_t step = 0;
  int32_t seven[7] = {};
  int32_t last = 0;
  freeFormRead(2, {item(step)});
  EXPECT_EQ(step, 7);
  // Seven values span four lines: 1 2 3, an empty line that adds nothing, 4 and 5, then 6 and 7.
  // The comma after 5 is followed by a line end and does not make a null value, so 6 comes next.
  freeFormRead(2, {items(seven, 7)});
  EXPECT_EQ(std::vector<int32_t>(seven, seven + 7), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  freeFormRead(2, {item(last)});  // 8 and 9 were discarded with their line
  EXPECT_EQ(last, 10);
}

TEST_F(TextStatements, StridedArraysAndValuesThatChooseLaterItems) {
  // A node index heads each line and picks the row its values go into.
  openWith("loads", "2 1.5 -2.5\r\n1 3E1 4D-1\r\n");
  float table[2][3] = {};  // node index varies fastest: table[dof][node]
  for (int line = 0; line < 2; ++line) {
    // The index must be read and stored before the targets of the same line can be chosen. Node 2
    // on the first line puts 1.5 and -2.5 in column 1; node 1 on the second puts 30 and 0.4 in
    // column 0. The D in 4D-1 marks an exponent just as E does.
    FreeFormRead read;
    beginFreeFormRead(read, 2);
    int32_t node = 0;
    readValue(read, node);
    for (int dof = 0; dof < 2; ++dof) readValue(read, table[dof][node - 1]);
    endFreeFormRead(read);
  }
  EXPECT_EQ(table[0][0], 30.0f);
  EXPECT_EQ(table[1][0], 0.4f);
  EXPECT_EQ(table[0][1], 1.5f);
  EXPECT_EQ(table[1][1], -2.5f);

  openWith("strided", "1 2 3\r\n");
  int32_t column[6] = {0, 0, 0, 0, 0, 0};
  // Stride 2 fills elements 0, 2 and 4, and the zeros between them must stay.
  freeFormRead(2, {items(column, 3, 2)});
  EXPECT_EQ(std::vector<int32_t>(column, column + 6), (std::vector<int32_t>{1, 0, 2, 0, 3, 0}));
}

TEST_F(TextStatements, WrittenValuesReadBack) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 random(5);
  std::uniform_int_distribution<uint32_t> bits;
  std::vector<int32_t> ints(101);
  std::vector<float> reals(203);
  for (auto& v : ints) v = static_cast<int32_t>(bits(random));
  for (auto& v : reals) {
    // Random bits reach reals of every size and sign; patterns for infinity or NaN are drawn
    // again, since NaN never compares equal and the written field for it cannot be read.
    do {
      uint32_t b = bits(random);
      std::memcpy(&v, &b, sizeof v);
    } while (!std::isfinite(v));
  }
  writeFile(dir.file("values"), "old contents that the write replaces\r\n");
  openChannel(2, dir.file("values"), "OLD");
  FreeFormWrite write;
  beginFreeFormWrite(write, 2);
  for (int32_t v : ints) writeValue(write, v);
  for (float v : reals) writeValue(write, v);
  endFreeFormWrite(write);
  closeChannel(2);

  std::string text = readFile(dir.file("values"));
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  openChannel(2, dir.file("values"), "OLD");
  std::vector<int32_t> intsBack(ints.size());
  std::vector<float> realsBack(reals.size());
  // One statement takes all 101 integers and then 203 reals, across however many lines the write
  // made.
  freeFormRead(2, {items(intsBack.data(), static_cast<int64_t>(intsBack.size())),
                   items(realsBack.data(), static_cast<int64_t>(realsBack.size()))});
  EXPECT_EQ(intsBack, ints);
  for (size_t i = 0; i < reals.size(); ++i) {
    // Integers must come back exactly, while reals may differ by one part in a million because
    // they pass through decimal text.
    EXPECT_NEAR(realsBack[i], reals[i], std::fabs(reals[i]) * 1e-6f) << i;
  }
  // With all 304 values taken, ending the read must also consume the last line's end.
  EXPECT_EQ(remainingText(2), "");
}

TEST_F(TextStatements, ConsoleLinesEndWithCrLf) {
  // The statements run in a child so that what they print to the console can be compared byte for
  // byte.
  ChildResult result = runInChild([] {
    fixedLayoutWrite(kConsole, Layout::banner, {kBannerText});
    FreeFormWrite write;
    beginFreeFormWrite(write, kConsole);
    writeValue(write, std::string_view(" BMAX ="));
    writeValue(write, 1234.5f);
    endFreeFormWrite(write);
  });
  EXPECT_EQ(result.exitCode, 0);
  // A blank precedes the text, which has one of its own, hence two before BMAX. The real fills 15
  // characters: three blanks, 1234.500 and four blanks.
  EXPECT_EQ(result.out, "\r\n * vardo *\r\n  BMAX =   1234.500    \r\n");
}

// One text, the statement that reads it, and the failure number and message expected.
struct FailureCase {
  const char* name;
  std::string text;
  int kind;  // 0: two int32 items, 1: one real32 item, 2: a text line
  int number;
  const char* message;
};

TEST_F(TextStatements, FailuresNameTheChannelAndTheFile) {
  // The number cases sit just past the limits: 2147483648 is one more than the largest int32, and
  // 3.40282357E38 lies slightly above the largest real32, about 3.40282347E38. In the Ctrl-Z cases
  // the data end there even when more lines follow.
  const FailureCase cases[] = {
      {"empty file", "", 0, 24, "end-of-file during read"},
      {"a Ctrl-Z line first", "\x1a\r\n1 2\r\n", 0, 24, "end-of-file during read"},
      {"data ends before the last value", "1\r\n\r\n", 0, 24, "end-of-file during read"},
      {"the Ctrl-Z line ends the data", "1\r\n\x1a\r\n2\r\n", 0, 24, "end-of-file during read"},
      {"a letter in a number", "12a 3", 0, 59, "list-directed I/O syntax error"},
      {"a repeat count of 0", "0*5", 0, 59, "list-directed I/O syntax error"},
      {"quoted text for a number", "'x' 1", 0, 59, "list-directed I/O syntax error"},
      {"a field written for NaN", " NaN           ", 1, 59, "list-directed I/O syntax error"},
      {"beyond int32", "2147483648 1", 0, 64, "input conversion error"},
      {"beyond real32", "3.40282357E38", 1, 64, "input conversion error"},
      {"no text line", "", 2, 24, "end-of-file during read"},
      {"a Ctrl-Z line for a text line", "\x1a", 2, 24, "end-of-file during read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("case.dat");
    writeFile(path, c.text);
    // A failure ends the run, so each case has its own child, and the channel is opened there
    // rather than in the test's process.
    ChildResult result = runInChild([&] {
      openChannel(2, path, "OLD");
      int32_t values[2] = {};
      float real = 0;
      std::string line(20, ' ');
      if (c.kind == 0) freeFormRead(2, {items(values, 2)});
      if (c.kind == 1) freeFormRead(2, {item(real)});
      if (c.kind == 2) fixedLayoutRead(2, Layout::stringLine, {std::span<char>(line)});
    });
    // The report joins the message, the unit and the path, as in "input conversion error, unit 2,
    // file " and then the path.
    expectReport(result, c.number, std::string(c.message) + ", unit 2, file " + path);
  }
}

}  // namespace
}  // namespace vardo::testing

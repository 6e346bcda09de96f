#include "description/description_file.h"
#include "description/description_reading.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "textio/free_form_writer.h"
#include "textio/number_formatting.h"
#include "textio/number_lines.h"
#include "tests/support/case_builder.h"
#include "tests/support/channel_testing.h"

namespace vardo::testing {
namespace {

// The lines after the node lines, with a value in every carried group.
const std::vector<std::string> kTail = {
    "1 2 3 4 5",
    "1.5 1.5 1.5 1.5 1.5 2.5 2.5 2.5 2.5 2.5 0 0 0 0 0 -1 -1 -1 -1 -1 1E-3 1E-3 1E-3 1E-3 1E-3 "
    "7 7 7 7 7 10 20 30 40 50",
    "11 0.25 12 13 14 -0.75",
    "4",
    "9 8 7 6 123.0 0.5 77",
    "Three nodes under load",
    "second text line",
    "third text line",
    "first label",
    "second label",
    "third label",
    "fourth label"};

std::vector<std::string> withTail(std::vector<std::string> lines) {
  lines.insert(lines.end(), kTail.begin(), kTail.end());
  return lines;
}

std::string field(const auto& chars) { return std::string(chars.data(), chars.size()); }

std::string blanks(size_t count) { return std::string(count, ' '); }

// COMNEL.DAT read and written in a scratch directory, on channel 2.
class DescriptionFile : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
  }
  void TearDown() override {
    releaseProblemTables(read_);
    ASSERT_EQ(chdir(previous_), 0);
    ChannelTest::TearDown();
  }

  const ProblemDescription& read(const std::string& text) {
    releaseProblemTables(read_);
    read_ = ProblemDescription{};
    writeFile(dir.file("COMNEL.DAT"), text);
    readProblemDescription(read_, 2);
    closeChannel(2);
    return read_;
  }

  // The last description read, taken from the fixture.
  ProblemDescription takeRead() { return std::move(read_); }

  std::string written(const ProblemDescription& problem) {
    writeProblemDescription(problem, 2);
    return readFile(dir.file("COMNEL.DAT"));
  }

  // Written, then read back and written again: the file settles at once.
  std::string rewritten(const std::string& text) {
    const std::string once = written(read(text));
    EXPECT_EQ(written(read(once)), once);
    return once;
  }

 private:
  char previous_[4096];
  ProblemDescription read_;
};

TEST_F(DescriptionFile, ReadsEveryGroupIntoItsFields) {
  const ProblemDescription& p = read(crlfLines(withTail({"3 1 1 0 2 4 5", "1 1 -1", "3 0.0 250.0"})));
  EXPECT_EQ(p.nodeCount, 3);
  EXPECT_EQ(p.codeLineCount, 1);
  EXPECT_EQ(p.valueLineCount, 1);
  EXPECT_EQ(p.dofPerNode, 2);
  EXPECT_EQ(p.slotsPerNode, 4);
  EXPECT_EQ(p.headerInt7, 5);
  EXPECT_EQ(p.nodeCodes.at(1, 1), 1);
  EXPECT_EQ(p.nodeCodes.at(1, 2), -1);
  EXPECT_EQ(p.nodeCodes.at(2, 1), 0);
  EXPECT_EQ(p.nodeValues.at(3, 2), 250.0f);
  EXPECT_EQ(p.controlInts, (std::array<int32_t, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(p.tableReals1[4], 1.5f);
  EXPECT_EQ(p.tableReals2[0], 2.5f);
  EXPECT_EQ(p.tableReals4[2], -1.0f);
  EXPECT_EQ(p.tableReals5[1], 1E-3f);
  EXPECT_EQ(p.tableReals6[3], 7.0f);
  EXPECT_EQ(p.tableInts, (std::array<int32_t, 5>{10, 20, 30, 40, 50}));
  EXPECT_EQ(p.paramInt1, 11);
  EXPECT_EQ(p.paramReal1, 0.25f);
  EXPECT_EQ(p.paramInt4, 14);
  EXPECT_EQ(p.paramReal2, -0.75f);
  EXPECT_EQ(p.equationCount, 4);
  EXPECT_EQ(p.loadHeader, (std::array<int32_t, 4>{9, 8, 7, 6}));
  EXPECT_EQ(p.bmax, 123.0f);
  EXPECT_EQ(p.stepReal, 0.5f);
  EXPECT_EQ(p.stepInt, 77);
  EXPECT_EQ(field(p.text1), "Three nodes under load" + blanks(255 - 22));
  EXPECT_EQ(field(p.text3), "third text line" + blanks(255 - 15));
  EXPECT_EQ(field(p.label1), "first label" + blanks(9));
  EXPECT_EQ(field(p.label4), "fourth label" + blanks(8));
}

TEST_F(DescriptionFile, WritesEveryGroupInFieldsAndTextsAtFullWidth) {
  const std::string text = rewritten(crlfLines(withTail({"3 1 1 0 2 4 5", "1 1 -1", "3 0.0 250.0"})));
  const std::string expected =
      std::string("           3           1           1           0           2           4\r\n"
      "           5\r\n"
      "           1           1          -1\r\n"
      "           3  0.0000000E+00   250.0000    \r\n"
      "           1           2           3           4           5\r\n"
      "   1.500000       1.500000       1.500000       1.500000       1.500000    \r\n"
      "   2.500000       2.500000       2.500000       2.500000       2.500000    \r\n"
      "  0.0000000E+00  0.0000000E+00  0.0000000E+00  0.0000000E+00  0.0000000E+00\r\n"
      "  -1.000000      -1.000000      -1.000000      -1.000000      -1.000000    \r\n"
      "  1.0000000E-03  1.0000000E-03  1.0000000E-03  1.0000000E-03  1.0000000E-03\r\n"
      "   7.000000       7.000000       7.000000       7.000000       7.000000    \r\n"
      "          10          20          30          40          50\r\n"
      "          11  0.2500000              12          13          14 -0.7500000    \r\n"
      "           4\r\n"
      "           9           8           7           6   123.0000      0.5000000    \r\n"
      "          77\r\n") +
      "Three nodes under load" + blanks(255 - 22) + "\r\n" +
      "second text line" + blanks(255 - 16) + "\r\n" +
      "third text line" + blanks(255 - 15) + "\r\n" +
      "first label" + blanks(9) + "\r\n" +
      "second label" + blanks(8) + "\r\n" +
      "third label" + blanks(9) + "\r\n" +
      "fourth label" + blanks(8) + "\r\n";
  EXPECT_EQ(text, expected);
}

// A code line is the node index and its dofPerNode codes (fields of 12), a
// value line the node index and its values (fields of 15), on lines of at
// most 80 columns: six codes fit on a line, four values after the index and
// five on each further line.
TEST_F(DescriptionFile, NodeLinesWrapAt80ColumnsForOneToTwelveDegreesOfFreedom) {
  struct WrapCase {
    int32_t dofs;
    size_t codeLines, valueLines;
  };
  const WrapCase cases[] = {{1, 1, 1},  {2, 1, 1},  {3, 1, 1},  {4, 1, 1},  {5, 1, 2},  {6, 2, 2},
                            {7, 2, 2},  {8, 2, 2},  {9, 2, 2},  {10, 2, 3}, {11, 2, 3}, {12, 3, 3}};
  for (const WrapCase c : cases) {
    std::string codes = "2", values = "2";
    for (int32_t d = 1; d <= c.dofs; ++d) {
      codes += " " + std::to_string(d);
      values += " " + std::to_string(d) + ".5";
    }
    const std::string text = rewritten(crlfLines(
        withTail({"2 1 1 0 " + std::to_string(c.dofs) + " 4 0", codes, values})));
    const ProblemDescription& p = read(text);
    ASSERT_EQ(p.nodeCodes.columns, c.dofs);
    EXPECT_EQ(p.nodeCodes.at(2, c.dofs), c.dofs) << c.dofs;
    EXPECT_EQ(p.nodeValues.at(2, c.dofs), c.dofs + 0.5f) << c.dofs;
    // The lines after the two header lines: the code line, then the value line.
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    size_t line = 2;
    std::string codeText, valueText;
    for (size_t i = 0; i < c.codeLines; ++i) codeText += lines[line++] + "|";
    for (size_t i = 0; i < c.valueLines; ++i) valueText += lines[line++] + "|";
    EXPECT_EQ(lines[line], "           1           2           3           4           5") << c.dofs;
    for (size_t i = 2; i < line; ++i) EXPECT_LE(lines[i].size(), 80u) << c.dofs;
    EXPECT_EQ(codeText.substr(0, 12), "           2") << c.dofs;
    EXPECT_EQ(std::count(codeText.begin(), codeText.end(), '|'), static_cast<long>(c.codeLines));
    EXPECT_EQ(codeText.size(), static_cast<size_t>(12 * (c.dofs + 1)) + c.codeLines) << c.dofs;
    EXPECT_EQ(valueText.size(), static_cast<size_t>(12 + 15 * c.dofs) + c.valueLines) << c.dofs;
  }
}

// A node row whose lines are longer than the writer's buffer (64 KiB) is
// written in pieces, into the same lines as a short row's.
TEST_F(DescriptionFile, ARowLongerThanTheWritersBufferComesOutWhole) {
  for (int32_t dofs : {5000, 9000}) {
    std::string codes = "2", values = "2";
    for (int32_t d = 1; d <= dofs; ++d) {
      codes += " " + std::to_string(d % 7);
      values += " " + std::to_string(d % 5) + ".25";
    }
    const std::string text = rewritten(crlfLines(withTail({"2 1 1 0 " + std::to_string(dofs) + " 4 0", codes, values})));
    const ProblemDescription& p = read(text);
    std::string lines(numberLinesBytes(dofs, kInt32FieldWidth) + numberLinesBytes(dofs, kReal32FieldWidth), '\0');
    char* end = putNumberLines(lines.data(), 2, p.nodeCodes.data + 1, dofs, p.nodeCodes.rows);
    end = putNumberLines(end, 2, p.nodeValues.data + 1, dofs, p.nodeValues.rows);
    lines.resize(static_cast<size_t>(end - lines.data()));
    const size_t header = text.find("\r\n", text.find("\r\n") + 2) + 2;
    EXPECT_EQ(text.substr(header, lines.size()), lines) << dofs;
    EXPECT_EQ(text.substr(header + lines.size(), 11), "           ") << dofs;
  }
}

// The header carries a count as read when it matches the lines written,
// otherwise the number of lines written. A code line goes out for each node
// with a nonzero code (codes that sum to 0 included), a value line for each
// node with a value not equal to 0.0, none when valueLineCount is 0 or less.
TEST_F(DescriptionFile, CountsAreThoseOfTheLinesWritten) {
  struct CountCase {
    std::vector<std::string> nodeLines;  // header, code lines, value lines
    const char* header;                  // the first header line written
    size_t nodeLinesWritten;
  };
  const CountCase cases[] = {
      {{"3 1 1 0 2 4 0", "1 1 -1", "3 0.0 250.0"},
       "           3           1           1           0           2           4", 2},
      // Three code lines and two value lines, one node each with something
      // to write: counted 1 and 1.
      {{"3 3 2 0 2 4 0", "1 1 -1", "1 1 -1", "2 0 0", "3 0.0 250.0", "2 0.0 -0.0"},
       "           3           1           1           0           2           4", 2},
      // A count below 0 with no lines stands as read.
      {{"3 -2 -5 0 2 4 0"},
       "           3          -2          -5           0           2           4", 0},
      // valueLineCount 0: value lines are read as none and none are written.
      {{"3 1 0 0 2 4 0", "2 1 0"},
       "           3           1           0           0           2           4", 1},
      // Counts above the lines that have something to write.
      {{"3 2 2 0 2 4 0", "1 0 0", "2 0 7", "1 0.0 0.0", "3 1.0 0.0"},
       "           3           1           1           0           2           4", 2},
  };
  for (const CountCase& c : cases) {
    const std::string text = rewritten(crlfLines(withTail(c.nodeLines)));
    EXPECT_EQ(text.substr(0, 72), c.header) << c.nodeLines[0];
    const ProblemDescription& p = read(text);
    const size_t headerEnd = text.find("\r\n", 74) + 2;
    const size_t groupsStart =
        text.find("           1           2           3           4           5\r\n", headerEnd);
    const auto lines = std::count(text.begin() + static_cast<long>(headerEnd),
                                  text.begin() + static_cast<long>(groupsStart), '\n');
    EXPECT_EQ(static_cast<size_t>(lines), c.nodeLinesWritten) << c.nodeLines[0];
    EXPECT_EQ(p.nodeCount, 3);
  }
}

// Which nodes get a line is found 64 nodes at a time: the nodes on either
// side of a boundary and those of a last, shorter block each get theirs; a
// NaN or the smallest subnormal gives a value line, -0.0 none.
TEST_F(DescriptionFile, NodeLinesAcrossBlocksOf64Nodes) {
  read(crlfLines(withTail({"130 0 1 0 2 4 0", "1 0.0 0.0"})));
  ProblemDescription p = takeRead();
  createTable(p.nodeCodes, 130, 2);
  createTable(p.nodeValues, 130, 2);
  const std::vector<int32_t> codeNodes = {1, 63, 64, 65, 128, 129, 130};
  for (int32_t node : codeNodes) p.nodeCodes.at(node, node % 2 + 1) = node % 3 == 0 ? -1 : node;
  p.nodeValues.at(2, 2) = -0.0f;
  p.nodeValues.at(64, 1) = std::nanf("");
  p.nodeValues.at(65, 1) = -0.0f;
  p.nodeValues.at(129, 2) = std::numeric_limits<float>::denorm_min();
  p.nodeValues.at(130, 2) = 5.5f;
  const std::vector<int32_t> valueNodes = {64, 129, 130};

  FreeFormWrite expected;
  std::string nodeLines;
  auto add = [&](int32_t node, auto value1, auto value2) {
    beginFreeFormWrite(expected, 2);
    writeValue(expected, node);
    writeValue(expected, value1);
    writeValue(expected, value2);
    nodeLines += finishFreeFormLines(expected);
  };
  for (int32_t node : codeNodes) add(node, p.nodeCodes.at(node, 1), p.nodeCodes.at(node, 2));
  for (int32_t node : valueNodes) add(node, p.nodeValues.at(node, 1), p.nodeValues.at(node, 2));
  const std::string text = written(p);
  EXPECT_EQ(text.substr(0, 36), "         130           7           3");
  EXPECT_EQ(text.substr(text.find("\r\n") + 2 + 14, nodeLines.size()), nodeLines);
  releaseProblemTables(p);
}

// Blank lines between the groups are skipped by the free-form reads; a
// blank or missing text is all blanks; a text longer than its field is cut.
TEST_F(DescriptionFile, BlankLinesAndTextWidths) {
  std::vector<std::string> lines = {"", "3 1 1 0 2 4 0", "", "1 1 -1", "", "3 0.0 250.0"};
  lines.insert(lines.end(), kTail.begin(), kTail.begin() + 5);
  lines.insert(lines.begin() + 8, "");
  const std::string longText(300, 'T');
  const std::string longLabel = "a label longer than twenty";
  for (const std::string& text : {std::string(""), longText, std::string("x")}) lines.push_back(text);
  for (const std::string& label : {std::string(""), longLabel, std::string(20, 'L'), std::string("y")})
    lines.push_back(label);
  const ProblemDescription& p = read(crlfLines(lines));
  EXPECT_EQ(p.nodeCodes.at(1, 2), -1);
  EXPECT_EQ(p.nodeValues.at(3, 2), 250.0f);
  EXPECT_EQ(p.equationCount, 4);
  EXPECT_EQ(p.stepInt, 77);
  EXPECT_EQ(field(p.text1), blanks(255));
  EXPECT_EQ(field(p.text2), std::string(255, 'T'));
  EXPECT_EQ(field(p.text3), "x" + blanks(254));
  EXPECT_EQ(field(p.label1), blanks(20));
  EXPECT_EQ(field(p.label2), longLabel.substr(0, 20));
  EXPECT_EQ(field(p.label3), std::string(20, 'L'));
  EXPECT_EQ(field(p.label4), "y" + blanks(19));
  const std::string text = written(p);
  EXPECT_NE(text.find("\r\n" + blanks(255) + "\r\n" + std::string(255, 'T') + "\r\nx" + blanks(254) +
                      "\r\n" + blanks(20) + "\r\n" + longLabel.substr(0, 20) + "\r\n"),
            std::string::npos);
}

TEST_F(DescriptionFile, ANodeIndexOutsideTheNodesFailsWith68) {
  struct IndexCase {
    std::vector<std::string> nodeLines;
    const char* message;
  };
  const IndexCase cases[] = {
      {{"3 1 0 0 2 4 0", "4 1 1"}, "node index 4 outside 1 to 3"},
      {{"3 1 0 0 2 4 0", "0 1 1"}, "node index 0 outside 1 to 3"},
      {{"3 0 1 0 2 4 0", "-2 1.0 1.0"}, "node index -2 outside 1 to 3"},
      // The index is checked even where the row has no columns.
      {{"3 1 0 0 0 4 0", "4"}, "node index 4 outside 1 to 3"},
      {{"3 0 1 0 -1 4 0", "0"}, "node index 0 outside 1 to 3"},
  };
  for (const IndexCase& c : cases) {
    writeFile(dir.file("COMNEL.DAT"), crlfLines(withTail(c.nodeLines)));
    ChildResult result = runInChild([] {
      ProblemDescription p;
      readProblemDescription(p, 2);
    });
    expectReport(result, 68, std::string(c.message) + ", unit 2, file " + dir.file("COMNEL.DAT"));
  }
}

}  // namespace
}  // namespace vardo::testing

namespace vardo::testing {
namespace {

// The one reader for a caller that wants every fault: each comes with its
// number and place, and the read goes on at the next line, so that what
// follows a fault is still read (here the equation count and the text).
TEST_F(DescriptionFile, AReaderThatGoesOnHearsEveryFaultWithItsPlace) {
  std::vector<std::string> lines = withTail({"3 2 0 0 2 4 5", "1 1 x", "9 0 0"});
  lines[5] = "11 0.25 12 13 99999999999 -0.75";  // the parameter line
  const std::string text = crlfLines(lines);
  writeFile(dir.file("COMNEL.DAT"), text);
  openChannel(2, "COMNEL.DAT", "OLD");
  std::vector<DescriptionFault> faults;
  DescriptionReading reading;
  reading.channel = 2;
  reading.listener = &faults;
  reading.fault = [](const DescriptionFault& fault, void* to) {
    static_cast<std::vector<DescriptionFault>*>(to)->push_back(fault);
  };
  ProblemDescription p;
  readDescriptionGroups(p, reading);
  closeChannel(2);
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].number, 59);  // "x", value 2 of node 1 on code line 1
  EXPECT_EQ(faults[0].offset, text.find('x'));
  EXPECT_EQ(faults[0].item, DescriptionItem::codeLine);
  EXPECT_EQ(faults[0].line, 1);
  EXPECT_EQ(faults[0].value, 3);
  EXPECT_EQ(faults[0].node, 1);
  EXPECT_EQ(faults[1].number, 68);  // node 9 of 3 on code line 2
  EXPECT_EQ(faults[1].offset, text.find("9 0 0"));
  EXPECT_EQ(faults[1].detail1, 9);
  EXPECT_EQ(faults[1].detail2, 3);
  EXPECT_EQ(faults[2].number, 64);
  EXPECT_EQ(faults[2].item, DescriptionItem::parameterLine);
  EXPECT_EQ(faults[2].offset, text.find("99999999999"));
  EXPECT_FALSE(reading.ended);
  EXPECT_EQ(p.equationCount, 4);  // read after the faults
  EXPECT_EQ(field(p.label4), "fourth label" + blanks(8));
  releaseProblemTables(p);
}

}  // namespace
}  // namespace vardo::testing

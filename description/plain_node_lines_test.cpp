// Code and value lines of plain values are taken the fast way; every other
// line falls back on the general read. Both ways must come to the same
// description, the same faults in the same order and the same notes, and
// leave the text at the same place.
#include "description/description_reading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "datafiles/channel.h"
#include "tests/support/case_builder.h"
#include "tests/support/channel_testing.h"

namespace vardo::testing {
namespace {

// What one read told its listener, in the order of the calls, so that two reads can be compared
// entry by entry.
struct Heard {
  std::vector<DescriptionFault> faults;
  std::vector<DescriptionNote> notes;
};

// All that a read leaves behind and that must not depend on the way the lines were taken, plus
// plainLines, the one count that is meant to differ.
struct Outcome {
  ProblemDescription problem;
  Heard heard;
  bool ended = false;
  int64_t plainLines = 0;
  size_t textLeft = 0;
};

// Compares the stored bits, so 0.0 and -0.0 differ and a NaN equals its own copy, where == would
// say the opposite. It suits the plain numbers and arrays of numbers passed here, which have no
// padding.
template <class T>
bool sameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Shape first: equal rows and columns make a.bytes() right for b too. A table without entries is
// not handed to memcmp, since its data may be null.
template <class T>
bool sameTable(const Table<T>& a, const Table<T>& b) {
  return a.rows == b.rows && a.columns == b.columns &&
         (a.size() == 0 || std::memcmp(a.data, b.data, static_cast<size_t>(a.bytes())) == 0);
}

bool sameFault(const DescriptionFault& a, const DescriptionFault& b) {
  return a.number == b.number && a.offset == b.offset && a.item == b.item && a.line == b.line &&
         a.value == b.value && a.node == b.node && a.detail1 == b.detail1 && a.detail2 == b.detail2;
}

// leftOver is equal when both are absent or both name the same offset; integerWords must agree in
// number, order and offset.
bool sameNote(const DescriptionNote& a, const DescriptionNote& b) {
  return a.item == b.item && a.offset == b.offset && a.line == b.line && a.node == b.node &&
         a.length == b.length && a.leftOver == b.leftOver && a.integerWords == b.integerWords;
}

// Everything but the node tables compared as stored, reals bit for bit.
bool sameCarried(const ProblemDescription& a, const ProblemDescription& b) {
  return a.nodeCount == b.nodeCount && a.codeLineCount == b.codeLineCount &&
         a.valueLineCount == b.valueLineCount && a.headerInt4 == b.headerInt4 &&
         a.dofPerNode == b.dofPerNode && a.slotsPerNode == b.slotsPerNode && a.headerInt7 == b.headerInt7 &&
         sameBytes(a.controlInts, b.controlInts) && sameBytes(a.tableReals1, b.tableReals1) &&
         sameBytes(a.tableReals6, b.tableReals6) && sameBytes(a.tableInts, b.tableInts) &&
         sameBytes(a.paramReal2, b.paramReal2) && a.equationCount == b.equationCount &&
         sameBytes(a.loadHeader, b.loadHeader) && sameBytes(a.bmax, b.bmax) && a.stepInt == b.stepInt &&
         a.text1 == b.text1 && a.label4 == b.label4;
}

// Reads one text by both ways and compares the outcomes. Each outcome is kept until the test ends,
// because its tables are released only in TearDown.
class PlainNodeLines : public ChannelTest {
 protected:
  void TearDown() override {
    for (Outcome& o : outcomes_) releaseProblemTables(o.problem);
    ChannelTest::TearDown();
  }

  // Writes the text to COMNEL.DAT anew and opens it again for each read, since the reader wants
  // its channel unread. The result stays valid until TearDown.
  const Outcome& read(const std::string& text, bool plainLines) {
    writeFile(dir.file("COMNEL.DAT"), text);
    openChannel(2, dir.file("COMNEL.DAT"), "OLD");
    Outcome& o = outcomes_.emplace_back();
    DescriptionReading reading;
    reading.channel = 2;
    reading.plainLines = plainLines;
    // The listener points into the outcome already placed in the deque, not into a local that
    // would be copied afterwards.
    reading.listener = &o.heard;
    // Returns after storing the fault, so the read goes on with the next line and later faults are
    // heard as well. Without a capture the lambda converts to the plain function pointer; the
    // listener argument carries the state.
    reading.fault = [](const DescriptionFault& fault, void* to) {
      static_cast<Heard*>(to)->faults.push_back(fault);
    };
    reading.note = [](const DescriptionNote& note, void* to) { static_cast<Heard*>(to)->notes.push_back(note); };
    readDescriptionGroups(o.problem, reading);
    o.ended = reading.ended;
    o.plainLines = reading.plainLinesRead;
    // Taken while the channel is still open: it shows where the read stopped in the text.
    o.textLeft = remainingText(2).size();
    closeChannel(2);
    return o;
  }

  // plainLines is the number of code and value lines the fast way must take itself.
  void expectSameBothWays(const std::string& text, int64_t plainLines, const std::string& name) {
    const Outcome& fast = read(text, true);
    const Outcome& general = read(text, false);
    // Without this count a fast way that fell back on every line would pass all the comparisons
    // below.
    EXPECT_EQ(fast.plainLines, plainLines) << name;
    EXPECT_EQ(general.plainLines, 0) << name;
    EXPECT_TRUE(sameTable(fast.problem.nodeCodes, general.problem.nodeCodes)) << name;
    EXPECT_TRUE(sameTable(fast.problem.nodeValues, general.problem.nodeValues)) << name;
    EXPECT_TRUE(sameCarried(fast.problem, general.problem)) << name;
    EXPECT_EQ(fast.ended, general.ended) << name;
    EXPECT_EQ(fast.textLeft, general.textLeft) << name;
    // Fatal, unlike the checks above, because the loop indexes both lists by the size of the
    // first. It leaves only this function, so the remaining cases still run.
    ASSERT_EQ(fast.heard.faults.size(), general.heard.faults.size()) << name;
    for (size_t i = 0; i < fast.heard.faults.size(); ++i) {
      EXPECT_TRUE(sameFault(fast.heard.faults[i], general.heard.faults[i])) << name << ", fault " << i;
    }
    ASSERT_EQ(fast.heard.notes.size(), general.heard.notes.size()) << name;
    for (size_t i = 0; i < fast.heard.notes.size(); ++i) {
      EXPECT_TRUE(sameNote(fast.heard.notes[i], general.heard.notes[i])) << name << ", note " << i;
    }
  }

 private:
  std::deque<Outcome> outcomes_;  // a deque: what read() returns stays in place
};

// The groups after the node lines, valid as they stand: control, table (30 reals, then 5
// integers), parameter, equation and step lines, three texts and four labels. A fast way that
// stopped at the wrong place would misread them.
const std::vector<std::string> kTail = {
    "1 2 3 4 5",
    "1.5 1.5 1.5 1.5 1.5 2.5 2.5 2.5 2.5 2.5 0 0 0 0 0 -1 -1 -1 -1 -1 1E-3 1E-3 1E-3 1E-3 1E-3 "
    "7 7 7 7 7 10 20 30 40 50",
    "11 0.25 12 13 14 -0.75", "4", "9 8 7 6 123.0 0.5 77", "text one", "text two", "text three",
    "label one", "label two", "label three", "label four"};

// The lines are taken by value, so the tail is appended to a copy of the case's own.
std::string withTail(std::vector<std::string> lines) {
  lines.insert(lines.end(), kTail.begin(), kTail.end());
  return crlfLines(lines);
}

TEST_F(PlainNodeLines, ComeToWhatTheGeneralReadComesTo) {
  const std::string wide(70, ' ');
  // The first number is the node index, so each line ends up with 41 numbers for a dofPerNode of
  // 40.
  std::string fortyCodes = "1", fortyValues = "2";
  for (int i = 0; i < 40; ++i) {
    fortyCodes += " 1";
    fortyValues += " 0.5";
  }
  struct Case {
    const char* name;
    std::string text;
    int64_t plainLines;  // taken the fast way
  };
  // The header's second and third numbers announce the code and value lines, the fifth the values
  // on each. "3 2 1 0 3 4 0" thus wants two code lines and one value line of three values, and all
  // 3 are plain. A faulty line does not count: of the five in the faults case only "3 1 1" does.
  // Nor does a last line without its line end: "2 0 1" counts when CR LF follows, but not when the
  // text stops right after it.
  const Case cases[] = {
      {"plain lines", withTail({"3 2 1 0 3 4 0", "1 1 0 -1", "3 0 1 0", "2 -0.0 2.8784102E+03 1.5"}), 3},
      {"the writer's layout",
       withTail({"           3           1           1           0           3           4",
                 "           0", "           2           0           1           1",
                 "           2  0.0000000E+00 -2.8784102E+03   250.0000    "}), 2},
      {"LF alone, tabs and a CR inside a line",
       "3 1 1 0 3 4 0\n1\t1 0\r-1\n2 -0 0.5 -0.0\n" + withTail({}), 2},
      {"negative zero and the widest values",
       withTail({"3 3 2 0 2 4 0", "0003 -0 999999999", "2 2147483647 -2147483648", "1 +7 -999999999",
                 "3 3.4028235E+38 -1.4E-45", "2 1e-50 -3.4028235e38"}), 4},
      {"values beyond a real32 and beyond an int32",
       withTail({"3 2 1 0 2 4 0", "1 1 1.5", "2 1 99999999999", "3 3.5E+38 1"}), 0},
      {"an integer code written as a real or a word", withTail({"3 2 0 0 2 4 0", "1 1.9 -2.5", "2 T .F."}), 0},
      {"commas, slashes and repeat forms",
       withTail({"3 5 1 0 2 4 0", "1,1,0", "2 1 /", "3 2*1", "1 1* 5", "2 , 4", "3 1.5, 2*0.5"}), 0},
      {"a row over two lines, a value left over, blank lines between",
       withTail({"3 3 0 0 3 4 0", "1 1", "0 -1", "2 1 1 1 9", "", "3 0 0 1", ""}), 0},
      {"faults: a word, a node outside, a sign alone",
       withTail({"3 4 1 0 2 4 0", "x 1 1", "9 1 1", "2 - 1", "3 1 1", "4 1.0 1.0"}), 1},
      {"no columns", withTail({"3 2 0 0 0 4 0", "2", "4"}), 1},
      {"more columns than the fast way takes", withTail({"2 1 1 0 40 4 0", fortyCodes, fortyValues}), 0},
      {"long lines and tokens across 64 bytes",
       withTail({"3 2 1 0 2 4 0", wide + "1 1 " + wide + "0", std::string(61, ' ') + "2 0 1",
                 std::string(62, ' ') + "3 " + wide + "0.5 -0.0"}), 3},
      {"the same node twice", withTail({"3 2 2 0 1 4 0", "2 5", "2 0", "1 1.5", "1 0.0"}), 4},
      {"a Ctrl-Z line among the code lines", crlfLines({"3 3 0 0 2 4 0", "1 1 1", "\x1a", "2 1 1"}), 1},
      {"cut short after a line end", crlfLines({"3 3 0 0 2 4 0", "1 1 1", "2 0 1"}), 2},
      {"cut short inside a line", "3 3 0 0 2 4 0\r\n1 1 1\r\n2 0 1\r\n3 1", 2},
      {"cut short before a line end", "3 2 0 0 2 4 0\r\n1 1 1\r\n2 0 1", 1},
  };
  // The name goes into each message, as one test runs all the cases.
  for (const Case& c : cases) expectSameBothWays(c.text, c.plainLines, c.name);
}

}  // namespace
}  // namespace vardo::testing

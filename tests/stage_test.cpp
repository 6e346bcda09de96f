// Whole runs of the program in scratch directories: what it prints, what it
// writes, and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system_calls.h"
#include "driver/main_sequence.h"
#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/file_handles.h"

namespace vardo::testing {
namespace {

// Pads with trailing blanks to a fixed width. Because resize also cuts, a text longer than width
// would lose its end here.
std::string padded(const std::string& text, size_t width) {
  std::string field = text;
  field.resize(width, ' ');
  return field;
}

// Comes out before the first file is opened: a run without COMNEL.DAT still prints it, so tests of
// early failures expect exactly this on standard output.
const std::string kBanner = "\r\n * vardo *\r\n";

// The three-node case: two degrees of freedom per node, node 1 fixed, node 3
// with a node value on its second degree of freedom.
struct SmallCase {
  // In order: nodes, code lines, value lines, a number kept at 0, degrees of freedom per node,
  // slots per node, and a last number that the rewrite puts on a line of its own. A test that
  // changes a count must change the matching lines and tables too.
  std::vector<std::string> header = {"3 1 1 0 2 4 0"};
  // A node number, then one code per degree of freedom. A 1 fixes that degree and takes it out of
  // the equations, a 0 leaves it free.
  std::vector<std::string> codeLines = {"1 1 1"};
  // A node number, then one factor per degree of freedom. Each factor is multiplied by the
  // displacement of that degree before it is added, so 250.0 adds 250 x 0.5 = 125.
  std::vector<std::string> valueLines = {"3 0.0 250.0"};
  // Tests change entries by index: tail[3] is the equation count, here 3 nodes x 2 degrees - 2
  // fixed = 4. In tail[4] the run replaces the four 9s with the load file's first line and 123.0
  // with BMAX, while 0.5 and 77 are carried over.
  std::vector<std::string> tail = {
      "1 2 3 4 5",
      "1.5 1.5 1.5 1.5 1.5 2.5 2.5 2.5 2.5 2.5 0 0 0 0 0 -1 -1 -1 -1 -1 1E-3 1E-3 1E-3 1E-3 1E-3 "
      "7 7 7 7 7 10 20 30 40 50",
      "11 0.25 12 13 14 -0.75",
      "4",
      "9 9 9 9 123.0 0.5 77",
      "Three nodes under load",
      "second text line",
      "third text line",
      "first label",
      "second label",
      "third label",
      "fourth label"};
  // The first number is the load step, which picks the load file: 7 opens 7.unf, 0 opens none. It
  // has to agree with loadFileName.
  std::string temp = "7\r\n";
  // When empty, write() makes no load file.
  std::string loadFileName = "7.unf";
  // Four integers that end up in COMNEL.DAT, then one value per node for the first degree of
  // freedom, then the same for the second. Node 2 so gets (1, 2) and node 3 gets (3, 4).
  std::string loads = "5 6 7 8\r\n0.0 1.0 3.0\r\n0.0 2.0 4.0\r\n";
  // Shapes the records of el.unf only. The run takes its own value from the fifth number of
  // header, so the two must be equal.
  int32_t dofPerNode = 2;
  // Slots of nodes 1 to 3, slot 1 first (4 slots each).
  std::vector<std::vector<int32_t>> slots = {{1, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}};
  // Components per degree of freedom, the force that multiplies them, and a state in which -1
  // means inactive. Slots refer to elements by position from 1, with 0 for an empty slot: element
  // 1 amounts to 10 x (0.6, 0.8) = (6, 8), element 2 to (1, 1).
  std::vector<TestElement> elements = {{{0.6, 0.8}, 10.0, 0}, {{1.0, 1.0}, 1.0, 0}};
  std::vector<double> displacements = {0, 0, 0, 0, 0, 0.5};  // node fastest
  // Recognisable old contents, longer than the 40 bytes of a four-value record. Failing runs must
  // leave them untouched.
  std::string oldRhs = std::string(1000, 'x');

  // Built from the fields at the moment of the call. Tests also use it as the expected old
  // contents after a run, which holds only while the fields stay as they were at write().
  std::string comnel() const {
    std::vector<std::string> lines = header;
    lines.insert(lines.end(), codeLines.begin(), codeLines.end());
    lines.insert(lines.end(), valueLines.begin(), valueLines.end());
    lines.insert(lines.end(), tail.begin(), tail.end());
    return crlfLines(lines);
  }

  // Turns the table around: slots is indexed by node, the record holds slot 1 of every node, then
  // slot 2, and so on. The default gives 1, 1, 2 and nine zeros. The first row sets the slot
  // count, so no row may be shorter; without rows the record is empty.
  std::string nei() const {
    std::vector<int32_t> values;
    for (size_t slot = 0; slot < (slots.empty() ? 0 : slots[0].size()); ++slot)
      for (const auto& row : slots) values.push_back(row[slot]);
    return sequentialRecord(int32Bytes(values));
  }

  // Writes a complete set of files; tests then remove or overwrite single ones. b.UNF has to be
  // among them, since the run opens it as an existing file and ends with 29 without it.
  void write(const ScratchDir& dir) const {
    writeFile(dir.file("COMNEL.DAT"), comnel());
    writeFile(dir.file("TEMP.DAT"), temp);
    if (!loadFileName.empty()) writeFile(dir.file(loadFileName), loads);
    writeFile(dir.file("nei.unf"), nei());
    writeFile(dir.file("el.unf"), elementFile(dofPerNode, elements));
    writeFile(dir.file("u.UNF"), sequentialRecord(real64Bytes(displacements)));
    writeFile(dir.file("b.UNF"), oldRhs);
  }
};

// The values follow the free degrees of freedom, node by node. In the small case node 1 is fixed,
// so entries 0 and 1 belong to node 2, and 2 and 3 to node 3.
std::vector<double> rhsOf(const ScratchDir& dir) { return recordReal64(readFile(dir.file("b.UNF"))); }

TEST(Stage, PlateExampleGivesItsVectorLinesAndDescription) {
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  ChildResult run = runProgram(dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The first line reports an element number whose record cannot be read; it does not end the run,
  // and the exit code stays 0. BMAX equals the largest entry of the vector checked next.
  EXPECT_EQ(run.out, kBanner + "  Eroare de citire la 'M =           7\r\n  BMAX =   10.00000    \r\n");
  EXPECT_EQ(rhsOf(dir), (std::vector<double>{10.0, 0.0, 2.0, 2.5, 6.0, 3.0}));
  // A length marker of four bytes on either side of six doubles: 56 bytes.
  EXPECT_EQ(readFile(dir.file("b.UNF")).size(), 8u + 6 * 8);
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")),
            crlfLines({"           4           1           1           0           2           4",
                       "           0",
                       "           1           1           1",
                       "           4   8.000000      0.0000000E+00",
                       "           0           0           0           0           0",
                       "   1.000000       1.000000       1.000000       1.000000       1.000000    ",
                       "   2.000000       2.000000       2.000000       2.000000       2.000000    ",
                       "  0.5000000      0.5000000      0.5000000      0.5000000      0.5000000    ",
                       "  0.0000000E+00  0.0000000E+00  0.0000000E+00  0.0000000E+00  0.0000000E+00",
                       "  0.0000000E+00  0.0000000E+00  0.0000000E+00  0.0000000E+00  0.0000000E+00",
                       "  0.0000000E+00  0.0000000E+00  0.0000000E+00  0.0000000E+00  0.0000000E+00",
                       "           1           2           3           4           5",
                       "           1  0.5000000               2           3           4   1.500000    ",
                       "           6",
                       "           3           0           0           0   10.00000      0.0000000E+00",
                       "           0",
                       padded("Plate of four nodes, node 1 fixed", 255),
                       padded("Example case of the right-hand-side stage", 255),
                       padded("", 255),
                       padded("label one", 20),
                       padded("label two", 20),
                       padded("label three", 20),
                       padded("label four", 20)}));
}

TEST(Stage, SmallCaseAssemblesLoadsForcesAndNodeValues) {
  // The defaults unchanged; the other small-case tests vary one or more fields and their expected
  // vectors differ from this one accordingly.
  ScratchDir dir;
  SmallCase c;
  c.write(dir);
  ChildResult run = runProgram(dir.path);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Node 2: loads (1, 2) minus 10 x (0.6, 0.8); node 3: loads (3, 4) minus
  // (1, 1), plus 250 x 0.5 on its second degree of freedom.
  EXPECT_EQ(rhsOf(dir), (std::vector<double>{1.0 - 6.0, 2.0 - 8.0, 3.0 - 1.0, 4.0 - 1.0 + 125.0}));
  // The last entry of the vector: 4 - 1 + 125 = 128.
  EXPECT_EQ(run.out, kBanner + "  BMAX =   128.0000    \r\n");
  std::string written = readFile(dir.file("COMNEL.DAT"));
  // The description's own example: its first four lines as laid out, and 23
  // lines in all.
  EXPECT_EQ(written.rfind("           3           1           1           0           2           4\r\n"
                          "           0\r\n"
                          "           1           1           1\r\n"
                          "           3  0.0000000E+00   250.0000    \r\n",
                          0),
            0u);
  // The input has 15 lines. The rewrite splits the header in two, the line of 30 reals and 5
  // integers in seven, and the line after the equation count in two, which adds 8.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 23);
  // 5 to 8 come from the first line of 7.unf and 128 is BMAX; 0.5 and 77 are the description's own
  // values.
  EXPECT_NE(written.find("           5           6           7           8   128.0000      0.5000000    \r\n"
                         "          77\r\n"),
            std::string::npos)
      << written;
}

// headerLine is just the beginning of the line, as BMAX and another value follow on it.
struct LoadStepCase {
  int32_t step;
  const char* fileName;  // "" when no file is opened
  const char* headerLine;
};

TEST(Stage, LoadStepsPickTheirFile) {
  const LoadStepCase cases[] = {
      {0, "", "           0           1           0           0"},
      {7, "7.unf", "           5           6           7           8"},
      {9, "9.unf", "           5           6           7           8"},
      {10, "10.unf", "           5           6           7           8"},
      {42, "42.unf", "           5           6           7           8"},
  };
  for (const auto& lc : cases) {
    ScratchDir dir;
    SmallCase c;
    // The words after the number must not disturb the read: just the first item of the line
    // counts.
    c.temp = std::to_string(lc.step) + " and more words\r\n";
    c.loadFileName = lc.fileName;
    c.write(dir);
    ChildResult run = runProgram(dir.path);
    ASSERT_EQ(run.exitCode, 0) << lc.step << run.err;
    std::string written = readFile(dir.file("COMNEL.DAT"));
    // The leading line break ties the match to the start of a line.
    EXPECT_NE(written.find(std::string("\r\n") + lc.headerLine), std::string::npos) << lc.step;
    std::vector<double> rhs = rhsOf(dir);
    ASSERT_EQ(rhs.size(), 4u);
    // Node 2 has load 1 and element force 6 on its first degree of freedom: 1 - 6 = -5. Step 0
    // reads no loads, which leaves 0 - 6 = -6.
    EXPECT_EQ(rhs[0], lc.step == 0 ? -6.0 : -5.0) << lc.step;
  }
}

TEST(Stage, LoadStepsOutsideTheNamesFailAtTheOpenAndTouchNothing) {
  for (int32_t step : {100, -1, -2}) {
    ScratchDir dir;
    SmallCase c;
    c.temp = std::to_string(step) + "\r\n";
    c.write(dir);
    std::string comnel = readFile(dir.file("COMNEL.DAT"));
    ChildResult run = runProgram(dir.path);
    EXPECT_TRUE(run.exitCode == 29 || run.exitCode == 43) << run.exitCode << run.err;
    // The step has no file name: the report names the directory.
    EXPECT_NE(run.err.find(", unit 2, file " + dir.path + kPathSeparator + "\r\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), comnel);
    EXPECT_EQ(readFile(dir.file("b.UNF")), c.oldRhs);
  }
}

TEST(Stage, UnreadableElementRecordsArePrintedAndTheRunGoesOn) {
  ScratchDir dir;
  SmallCase c;
  // Node 2: element 1, then a record beyond the file: element 1 stands and
  // slot 3 is never read. Node 3: an empty slot, then a negative number.
  c.slots = {{0, 0, 0, 0}, {1, 9, 2, 0}, {0, -4, 0, 0}};
  c.write(dir);
  ChildResult run = runProgram(dir.path);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // A bad number ends its node's row, while a 0 is merely skipped: node 3 gets past its empty
  // first slot and reports -4. Its loads (3, 4) then stay whole, and the node value makes the last
  // entry 4 + 125 = 129.
  EXPECT_EQ(run.out, kBanner +
                         "  Eroare de citire la 'M =           9\r\n"
                         "  Eroare de citire la 'M =          -4\r\n"
                         "  BMAX =   129.0000    \r\n");
  EXPECT_EQ(rhsOf(dir), (std::vector<double>{-5.0, -6.0, 3.0, 129.0}));
}

// Slots 1 and 3 subtract an element's force from the load, slots 2 and 4 add it. For node 2 that
// is 1 - 1 + 1 = 1; for node 3, 3 + 1 - 6 + 1 = -1. The signs in the comment below are those of
// the amount subtracted.
TEST(Stage, SlotSignsGoByPosition) {
  ScratchDir dir;
  SmallCase c;
  // Node 2: element 2 in slots 1 and 2 cancels; node 3: element 2 in slots
  // 2 and 4 counts twice with -1; element 1 in slot 3 with +1.
  c.slots = {{0, 0, 0, 0}, {2, 2, 0, 0}, {0, 2, 1, 2}};
  c.elements.push_back({{5.0, 5.0}, 0.0, 0});    // 3: no force
  c.elements.push_back({{5.0, 5.0}, 3.0, -1});   // 4: inactive
  c.slots[0] = {3, 4, 0, 0};
  c.write(dir);
  ASSERT_EQ(runProgram(dir.path).exitCode, 0);
  EXPECT_EQ(rhsOf(dir), (std::vector<double>{1.0, 2.0, 3.0 + 2.0 - 6.0, 4.0 + 2.0 - 8.0 + 125.0}));
}

TEST(Stage, NoNodeValuesNeedNoDisplacementFile) {
  ScratchDir dir;
  SmallCase c;
  c.header = {"3 1 0 0 2 4 0"};
  // Must go along with the zero count in the header, or the line would be read as part of what
  // follows.
  c.valueLines = {};
  c.write(dir);
  std::remove(dir.file("u.UNF").c_str());
  ChildResult run = runProgram(dir.path);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The last entry is 4 - 1 = 3, without the 125 that a node value would add.
  EXPECT_EQ(rhsOf(dir), (std::vector<double>{-5.0, -6.0, 2.0, 3.0}));
}

TEST(Stage, NoNodesAndNoEquations) {
  {
    ScratchDir dir;
    SmallCase c;
    c.header = {"0 0 0 0 2 4 0"};
    c.codeLines = {};
    c.valueLines = {};
    // Gives nei.unf an empty record, matching a table of no nodes.
    c.slots = {};
    c.write(dir);
    ChildResult run = runProgram(dir.path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The vector's length comes from the equation count, still 4 in tail[3], not from the nodes;
    // with nothing to assemble it stays zero.
    EXPECT_EQ(rhsOf(dir), (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(run.out, kBanner + "  BMAX =  0.0000000E+00\r\n");
  }
  {
    ScratchDir dir;
    SmallCase c;
    c.header = {"3 3 0 0 2 4 0"};
    c.codeLines = {"1 1 1", "2 1 1", "3 1 1"};
    c.valueLines = {};
    // Three nodes with both degrees fixed leave no equation.
    c.tail[3] = "0";
    c.write(dir);
    ChildResult run = runProgram(dir.path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // An empty record: two length markers of zero with nothing between them.
    EXPECT_EQ(readFile(dir.file("b.UNF")), std::string(8, '\0'));
  }
}

// Shared by the tests for missing files, directories in place of files, and inputs cut short. The
// unit is the one the report must name: 3 for u.UNF, 2 for the rest.
struct MissingFileCase {
  const char* name;
  int32_t unit;
};

TEST(Stage, EachMissingInputEndsTheRunWith29AndTouchesNothing) {
  // b.UNF is not an input and is opened much later; MissingRhsFileFailsAfterTheAssembly covers it.
  const MissingFileCase cases[] = {{"COMNEL.DAT", 2}, {"TEMP.DAT", 2}, {"nei.unf", 2},
                                   {"7.unf", 2},      {"el.unf", 2},   {"u.UNF", 3}};
  for (const auto& mc : cases) {
    ScratchDir dir;
    SmallCase c;
    c.write(dir);
    std::remove(dir.file(mc.name).c_str());
    ChildResult run = runProgram(dir.path);
    EXPECT_EQ(run.exitCode, 29) << mc.name;
    EXPECT_EQ(run.out, kBanner) << mc.name;
    std::string line = "vardo: severe (29): file not found, unit " + std::to_string(mc.unit) +
                       ", file " + dir.file(mc.name) + "\r\n";
    // Finding the line at position 0 means that the report starts with it; more may follow.
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_EQ(readFile(dir.file("b.UNF")), c.oldRhs) << mc.name;
    if (std::string(mc.name) != "COMNEL.DAT") {
      EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), c.comnel()) << mc.name;
    }
  }
}

// number is both the exit code and the number in the report; text is the wording after it.
struct BrokenInputCase {
  const char* name;
  std::string contents;
  int32_t number;
  int32_t unit;
  const char* text;
};

TEST(Stage, EachBrokenInputEndsTheRunWithItsReport) {
  // The sizes decide the number: nei.unf needs 3 x 4 = 12 integers and u.UNF 3 x 2 = 6 doubles, so
  // shorter records give 67, while a text or file that simply stops gives 24. 99999999999 is
  // beyond 32 bits, and 1E39 beyond single precision though a double could hold it; both give 64.
  const BrokenInputCase cases[] = {
      {"TEMP.DAT", "", 24, 2, "end-of-file during read"},
      {"TEMP.DAT", "seven\r\n", 59, 2, "list-directed I/O syntax error"},
      {"TEMP.DAT", "99999999999\r\n", 64, 2, "input conversion error"},
      {"nei.unf", "", 24, 2, "end-of-file during read"},
      {"nei.unf", sequentialRecord(int32Bytes({1, 2, 3})), 67, 2, "input statement requires too much data"},
      {"7.unf", "5 6 7 8\r\n0.0 1.0 3.0\r\n0.0 2.0\r\n", 24, 2, "end-of-file during read"},
      {"7.unf", "5 6 7 8\r\n0.0 1.0 3.0\r\n0.0 2.0 1E39\r\n", 64, 2, "input conversion error"},
      {"u.UNF", sequentialRecord(real64Bytes({1.0})), 67, 3, "input statement requires too much data"},
      {"COMNEL.DAT", "3 1 1 0 2 4 0\r\n1 1 1\r\n", 24, 2, "end-of-file during read"},
  };
  for (const auto& bc : cases) {
    ScratchDir dir;
    SmallCase c;
    c.write(dir);
    writeFile(dir.file(bc.name), bc.contents);
    ChildResult run = runProgram(dir.path);
    EXPECT_EQ(run.exitCode, bc.number) << bc.name << ": " << run.err;
    std::string line = "vardo: severe (" + std::to_string(bc.number) + "): " + bc.text + ", unit " +
                       std::to_string(bc.unit) + ", file " + dir.file(bc.name) + "\r\n";
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
    EXPECT_EQ(readFile(dir.file("b.UNF")), c.oldRhs) << bc.name;
  }
}

// A directory where a file of the run should be, input or output: the run
// ends with 30 at its open, as a refused open of that file, and writes
// nothing (check foresees it: runProgram compares).
TEST(Stage, ADirectoryWhereAFileShouldBeEndsTheRunWith30AndWritesNothing) {
  const MissingFileCase cases[] = {{"COMNEL.DAT", 2}, {"TEMP.DAT", 2}, {"nei.unf", 2}, {"7.unf", 2},
                                   {"el.unf", 2},     {"u.UNF", 3},    {"b.UNF", 2}};
  for (const auto& dc : cases) {
    SCOPED_TRACE(dc.name);
    ScratchDir dir;
    SmallCase c;
    c.write(dir);
    std::filesystem::remove(dir.file(dc.name));
    std::filesystem::create_directory(dir.file(dc.name));
    // Taken after the swap, so that a later difference can come only from the run, such as a
    // temporary file left behind.
    const std::vector<std::string> names = directoryEntries(dir.path);
    std::vector<std::string> before;
    // The directory has no contents to read; its empty entry keeps before in step with names.
    for (const auto& name : names) before.push_back(name == dc.name ? "" : readFile(dir.file(name)));
    ChildResult run = runProgram(dir.path);
    EXPECT_EQ(run.exitCode, 30) << run.err;
    EXPECT_EQ(run.err.rfind("vardo: Is a directory\r\nvardo: severe (30): open failure, unit " +
                                std::to_string(dc.unit) + ", file " + dir.file(dc.name) + "\r\n",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(directoryEntries(dir.path), names);
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] != dc.name) {
        EXPECT_EQ(readFile(dir.file(names[i])), before[i]) << names[i];
      }
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(dc.name)));
  }
}

// An input is cut to nothing while the run has it open: after the open has
// taken its size, at the first read while a channel holds the file (a
// build that maps its inputs died of SIGBUS here, or took the cut file for a
// short one). The run ends with 39 on that file's unit, after a system line
// that says what happened, and neither output changes.
TEST(Stage, AnInputCutShortWhileItIsReadEndsTheRunWith39) {
  const MissingFileCase cases[] = {{"COMNEL.DAT", 2}, {"TEMP.DAT", 2}, {"nei.unf", 2},
                                   {"7.unf", 2},      {"el.unf", 2},   {"u.UNF", 3}};
  for (const auto& sc : cases) {
    SCOPED_TRACE(sc.name);
    ScratchDir dir;
    SmallCase c;
    c.write(dir);
    const std::string target = dir.file(sc.name);
    // The working directory and the hook are changed in the child, so they do not carry over to
    // the tests that follow in this process.
    ChildResult run = runInChild([&] {
      // 99 cannot pass for the expected 39, so a failed change of directory shows up as a failure.
      if (chdir(dir.path.c_str()) != 0) std::_Exit(99);
      std::atomic<bool> cut = false;  // the hook may be called on two threads
      setSystemCallHookForTesting([&](SystemCall kind) {
        // The attempt is repeated at each read until a channel holds the target, because earlier
        // reads belong to other files. Once the cut has succeeded, cut stops further attempts.
        if (kind == SystemCall::read && !cut && cutFileHeldByAChannel(target, 0)) cut = true;
        // An empty error refuses nothing: the read goes ahead and meets the shortened file.
        return platform::SystemError{};
      });
      vardo::runProgram();
    });
    EXPECT_EQ(run.termSignal, 0);
    EXPECT_EQ(run.exitCode, 39) << run.err;
    const std::string lines = "vardo: the file was cut short while it was being read\r\n"
                              "vardo: severe (39): error during read, unit " +
                              std::to_string(sc.unit) + ", file " + dir.file(sc.name) + "\r\n";
    EXPECT_EQ(run.err.substr(0, lines.size()), lines);
    EXPECT_EQ(readFile(dir.file("b.UNF")), c.oldRhs);
    if (std::string(sc.name) != "COMNEL.DAT") {
      EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), c.comnel());
    }
  }
}

TEST(Stage, ReadOnlyOutputsKeepTheirContents) {
  {
    ScratchDir dir;
    SmallCase c;
    c.write(dir);
    // GTEST_SKIP returns from the whole test, so the second block is not run either.
    if (!makeReadOnly(dir.file("b.UNF"))) GTEST_SKIP() << "no means to make b.UNF read-only here";
    ChildResult run = runProgram(dir.path);
    EXPECT_EQ(run.exitCode, 47) << run.err;
    EXPECT_EQ(run.err.rfind("vardo: severe (47): write to READONLY file, unit 2, file " + dir.file("b.UNF"), 0), 0u);
    EXPECT_EQ(readFile(dir.file("b.UNF")), c.oldRhs);
    // b.UNF comes first among the outputs, so its refusal leaves the description as it was.
    EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), c.comnel());
  }
  {
    ScratchDir dir;
    SmallCase c;
    c.write(dir);
    if (!makeReadOnly(dir.file("COMNEL.DAT"))) GTEST_SKIP() << "no means to make COMNEL.DAT read-only here";
    ChildResult run = runProgram(dir.path);
    EXPECT_EQ(run.exitCode, 47) << run.err;
    EXPECT_EQ(run.err.rfind("vardo: severe (47): write to READONLY file, unit 2, file " + dir.file("COMNEL.DAT"), 0), 0u);
    EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), c.comnel());
    // By the time COMNEL.DAT is refused, b.UNF already holds the new vector of four values; the
    // two outputs are not changed as one.
    EXPECT_EQ(rhsOf(dir).size(), 4u);
  }
}

TEST(Stage, MissingRhsFileFailsAfterTheAssembly) {
  ScratchDir dir;
  SmallCase c;
  // Element 8 has no record. Its line on standard output shows that the assembly ran before the
  // open of b.UNF failed.
  c.slots[1] = {8, 0, 0, 0};
  c.write(dir);
  std::remove(dir.file("b.UNF").c_str());
  ChildResult run = runProgram(dir.path);
  EXPECT_EQ(run.exitCode, 29);
  EXPECT_EQ(run.out, kBanner + "  Eroare de citire la 'M =           8\r\n");
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), c.comnel());
  // The run does not create the file in place of the absent one.
  EXPECT_FALSE(fileExists(dir.file("b.UNF")));
}

TEST(Stage, EquationCountBelowTheFreeDegreesFailsWith69BeforeOtherFiles) {
  ScratchDir dir;
  SmallCase c;
  // One less than the 4 free degrees of freedom.
  c.tail[3] = "3";
  c.write(dir);
  // A run that opened TEMP.DAT first would end with 29, so 69 proves the count is checked before
  // that.
  std::remove(dir.file("TEMP.DAT").c_str());
  ChildResult run = runProgram(dir.path);
  EXPECT_EQ(run.exitCode, 69);
  EXPECT_EQ(run.err.rfind("vardo: severe (69): equation count 3 below 4 free degrees of freedom, unit 2, file " +
                              dir.file("COMNEL.DAT") + "\r\n",
                          0),
            0u)
      << run.err;
}

TEST(Stage, MoreThanThreeDegreesOfFreedomPerNode) {
  ScratchDir dir;
  SmallCase c;
  c.header = {"2 0 0 0 5 1 0"};
  c.codeLines = {};
  c.valueLines = {};
  // Two nodes x 5 degrees, none fixed.
  c.tail[3] = "10";
  // Pairs of one value per node for each degree of freedom, so both nodes get the loads 1 to 5.
  c.loads = "1 2 3 4\r\n" "1 1 2 2 3 3 4 4 5 5\r\n";
  c.dofPerNode = 5;
  c.slots = {{1}, {0}};
  c.elements = {{{1.0, 2.0, 3.0, 4.0, 5.0}, 2.0, 0}};
  c.write(dir);
  ChildResult run = runProgram(dir.path);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Node 1 has the element in its single slot: load k less 2 x k gives -k. Node 2 has an empty
  // slot and keeps its loads.
  EXPECT_EQ(rhsOf(dir), (std::vector<double>{-1, -2, -3, -4, -5, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace vardo::testing

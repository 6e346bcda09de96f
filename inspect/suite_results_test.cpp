// The results of a suite's step loop on the example, tabulated with the
// inspector: kept copies b1.UNF ... b5.UNF beside COMNEL.DAT, each step's
// loads the example's times the step number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

// Without notes, blank lines and lines starting with '#' are dropped; with them every line is
// kept, so a check on the number of rows also shows that CSV output carries no extra lines.
std::vector<std::string> linesOf(const std::string& out, bool withNotes = false) {
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    if (withNotes || (!line.empty() && line[0] != '#')) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream stream(line);
  for (std::string cell; std::getline(stream, cell, ',');) cells.push_back(cell);
  // getline gives no cell for the nothing after a last comma: "1,," would yield two cells, and
  // this adds the third.
  if (!line.empty() && line.back() == ',') cells.push_back("");
  return cells;
}

// Runs the program five times in a private copy of the example when constructed, so each test that
// declares one gets its own directory with b1.UNF to b5.UNF already in place.
struct StepLoop {
  ScratchDir dir;
  std::vector<std::string> bmaxLines;  // the run's BMAX line of each step
  StepLoop() {
    copyDirectory(exampleDirectory("plate"), dir.path);
    for (int k = 1; k <= 5; ++k) {
      writeFile(dir.file("TEMP.DAT"), std::to_string(k) + "\n");
      std::ostringstream loads;
      // Step 2, for example, writes the loads 40 10 2 and 8 5 -2 under the line "2 0 0 0".
      loads << k << " 0 0 0\n0.0 " << 20.0 * k << " " << 5.0 * k << " " << 1.0 * k << "\n0.0 " << 4.0 * k << " "
            << 2.5 * k << " " << -1.0 * k << "\n";
      writeFile(dir.file(std::to_string(k) + ".unf"), loads.str());
      ChildResult run = runProgram(dir.path);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      std::smatch bmax;
      // The carriage return is excluded from the match as well, so that a CR LF line end does not
      // stick to the number, which is later compared as text.
      EXPECT_TRUE(std::regex_search(run.out, bmax, std::regex("BMAX = +([^ \r\n]+)")));
      bmaxLines.push_back(bmax[1]);
      // All steps run in the same directory, so the result is copied under the step's own name
      // before the next run.
      writeFile(dir.file("b" + std::to_string(k) + ".UNF"), readFile(dir.file("b.UNF")));
    }
  }
};

// Start tags close in order, attributes are quoted: enough of XML's
// well-formedness to catch a broken document.
bool wellFormed(const std::string& xml) {
  // The names of the elements not yet closed, innermost last; an end tag must match the last one.
  std::vector<std::string> open;
  for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at)) {
    const size_t end = xml.find('>', at);
    if (end == std::string::npos) return false;
    const std::string tag = xml.substr(at + 1, end - at - 1);
    at = end + 1;
    // The XML declaration opens no element.
    if (tag[0] == '?') continue;
    if (tag[0] == '/') {
      if (open.empty() || open.back() != tag.substr(1)) return false;
      open.pop_back();
      continue;
    }
    if (std::count(tag.begin(), tag.end(), '"') % 2 != 0) return false;
    // A tag ending in '/' closes itself and is not pushed. For the others the name ends at the
    // first blank; without one, the whole tag is the name.
    if (tag.back() != '/') open.push_back(tag.substr(0, tag.find(' ')));
  }
  // Nothing may stay open, and the first ampersand, if there is one, must begin an escaped
  // ampersand. With none, both searches give npos and agree.
  return open.empty() && xml.find('&', 0) == xml.find("&amp;");
}

// The dump is checked against the bytes of the kept file itself, then repeated from another
// directory to show where the node and dof columns come from.
TEST(SuiteResults, KeptCopiesDumpAsCsvWithNodeAndDofBitExact) {
  StepLoop loop;
  const std::string& d = loop.dir.path;
  ChildResult here = runInspect(d, {"dump", "--format", "csv", "b3.UNF"});
  ASSERT_EQ(here.exitCode, 0) << here.err;
  const std::vector<std::string> rows = linesOf(here.out, true);
  // The header and one row for each of the 6 equations.
  ASSERT_EQ(rows.size(), 7u) << here.out;
  EXPECT_EQ(rows[0], "equation,node,dof,value");
  const std::vector<double> stored = recordReal64(readFile(loop.dir.file("b3.UNF")));
  // Equations run node by node, dof 1 before dof 2; node 1 has none.
  const int nodes[] = {2, 2, 3, 3, 4, 4}, dofs[] = {1, 2, 1, 2, 1, 2};
  for (size_t i = 0; i < 6; ++i) {
    const std::vector<std::string> cells = cellsOf(rows[i + 1]);
    ASSERT_EQ(cells.size(), 4u) << rows[i + 1];
    EXPECT_EQ(cells[0], std::to_string(i + 1));
    EXPECT_EQ(cells[1], std::to_string(nodes[i]));
    EXPECT_EQ(cells[2], std::to_string(dofs[i]));
    const double value = std::strtod(cells[3].c_str(), nullptr);
    // Compared by bits, since == would let -0 pass for 0: the printed decimal must read back to
    // exactly the stored double.
    EXPECT_EQ(std::memcmp(&value, &stored[i], 8), 0) << cells[3];
  }
  // The same from elsewhere, with the case named.
  std::filesystem::create_directories(d + "/kept");
  // The copy lies in a directory of its own, away from the case's files, so the places can be
  // found only through the case option.
  writeFile(d + "/kept/b3.UNF", readFile(loop.dir.file("b3.UNF")));
  ScratchDir elsewhere;
  ChildResult named = runInspect(elsewhere.path, {"dump", "--case", d, "--format", "csv", d + "/kept/b3.UNF"});
  EXPECT_EQ(named.out, here.out) << named.err;
  // Without the case only the equation is known.
  ChildResult alone = runInspect(elsewhere.path, {"dump", "--format", "csv", d + "/kept/b3.UNF"});
  EXPECT_EQ(linesOf(alone.out, true)[0], "equation,value");

  // COMNEL.DAT as the run read it last: the step line of step 5.
  ChildResult description = runInspect(d, {"dump", "COMNEL.DAT"});
  EXPECT_EQ(description.exitCode, 0) << description.err;
  EXPECT_NE(description.out.find("\nstep 5 0 0 0 90 0 0\n"), std::string::npos) << description.out;
}

// The same five files go through the text table, the CSV table and the chart; the text table must
// repeat the run's own BMAX characters.
TEST(SuiteResults, SummaryGivesTheRunsBmaxWithItsPlaceAndDrawsBothSeries) {
  StepLoop loop;
  const std::vector<std::string> files = {"b1.UNF", "b2.UNF", "b3.UNF", "b4.UNF", "b5.UNF"};
  std::vector<std::string> arguments = {"summary"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  ChildResult text = runInspect(loop.dir.path, arguments);
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // By hand: step k's rhs is 20k - 10, 4k - 4, 5k - 3, 2.5k, k + 5, 4 - k:
  // BMAX is equation 1, node 2 dof 1, at every step.
  const std::vector<std::string> rows = linesOf(text.out);
  // With notes and blank lines dropped, the first five lines are the table in the order of the
  // arguments. k counts from 0 here, so the step is k + 1.
  for (size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(files[k]);
    ASSERT_LT(k, rows.size());
    std::istringstream row(rows[k]);
    std::string name, equations, bmax, equation, node, dof;
    row >> name >> equations >> bmax >> equation >> node >> dof;
    EXPECT_EQ(name, files[k]);
    EXPECT_EQ(equations, "6");
    // Compared as text, so the formatting must agree with the run's line and not just the value.
    EXPECT_EQ(bmax, loop.bmaxLines[k]);
    EXPECT_EQ(std::stod(bmax), 20.0 * static_cast<double>(k + 1) - 10.0);
    EXPECT_EQ(equation + " " + node + " " + dof, "1 2 1");
  }
  // Step 1 holds 10, 0, 2, 2.5, 6, 3: rank 1 is equation 1 with 10, rank 2 is equation 5, node 4
  // dof 1, with 6.
  EXPECT_NE(text.out.find("\n1 1 2 1 10\n2 5 4 1 6\n"), std::string::npos) << text.out;  // step 1's largest

  // The options go in after the command word and ahead of the file names.
  arguments.insert(arguments.begin() + 1, {"--format", "csv", "--svg", loop.dir.file("steps.svg")});
  ChildResult csv = runInspect(loop.dir.path, arguments);
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const std::vector<std::string> csvRows = linesOf(csv.out, true);
  ASSERT_EQ(csvRows.size(), 6u) << csv.out;
  EXPECT_EQ(csvRows[0], "file,equations,bmax,equation,node,dof,l2_norm,largest_dof1,largest_dof2");
  // Step 2: 30, 4, 7, 5, 7, 2; the norm sqrt(1043), the largest per direction.
  EXPECT_EQ(csvRows[2], "b2.UNF,6,30,1,2,1,32.29551052391029,30,5");

  const std::string svg = readFile(loop.dir.file("steps.svg"));
  EXPECT_TRUE(wellFormed(svg)) << svg;
  EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n') > 10, true);
  const std::regex series("<polyline[^>]*points=\"([^\"]*)\"");
  std::vector<std::string> pointLists;
  for (std::sregex_iterator it(svg.begin(), svg.end(), series), end; it != end; ++it) pointLists.push_back((*it)[1]);
  ASSERT_EQ(pointLists.size(), 2u);  // BMAX and the L2 norm
  // Each point is written as "x,y", so five commas mean that no step was left out of the line.
  for (const std::string& points : pointLists) EXPECT_EQ(std::count(points.begin(), points.end(), ','), 5);
  // The values lie between 10 (BMAX of step 1) and about 95.4 (the norm of step 5), so the axis
  // runs from 1e1 to 1e2.
  for (const char* text : {"data-name=\"BMAX\"", "data-name=\"L2 norm\"", ">1e1<", ">1e2<", ">b5.UNF<", "node 2 dof 1"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
}

// Steps 2 and 3 differ in all six equations: 30, 4, 7, 5, 7, 2 against 50, 8, 12, 7.5, 8, 1. Small
// hand-made files then try the tolerances and the change of sign.
TEST(SuiteResults, CompareListsEveryDifferenceWithItsPlace) {
  StepLoop loop;
  const std::string& d = loop.dir.path;
  ChildResult text = runInspect(d, {"compare", "b2.UNF", "b3.UNF"});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.out.find("\ndiffering in their bits: 6\n"), std::string::npos) << text.out;
  // The pattern stops after the difference, 50 - 30 = 20, and leaves the distance in the next
  // column open.
  EXPECT_NE(text.out.find("\n1 2 1 30 50 20 "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n6 4 2 2 1 -1 "), std::string::npos) << text.out;
  ChildResult csv = runInspect(d, {"compare", "--format", "csv", "b2.UNF", "b3.UNF"});
  const std::vector<std::string> rows = linesOf(csv.out, true);
  ASSERT_EQ(rows.size(), 7u) << csv.out;
  EXPECT_EQ(rows[0], "index,node,dof,a,b,b_a,ulps,sign_change,beyond");

  // Near 0 only an absolute tolerance helps; -2 against 2 is a change of sign.
  writeFile(loop.dir.file("zero.UNF"), sequentialRecord(real64Bytes({0.0, -2.0})));
  writeFile(loop.dir.file("near.UNF"), sequentialRecord(real64Bytes({1e-13, -2.0})));
  writeFile(loop.dir.file("far.UNF"), sequentialRecord(real64Bytes({1e-11, -2.0})));
  writeFile(loop.dir.file("sign.UNF"), sequentialRecord(real64Bytes({0.0, 2.0})));
  // The difference 1e-13 is within 1e-12, while 1e-11 in the next check is beyond it. A relative
  // 0.5 allows only 0.5 * 1e-13 = 5e-14, less than the difference, so the third check must fail.
  EXPECT_EQ(runInspect(d, {"compare", "--absolute", "1e-12", "zero.UNF", "near.UNF"}).exitCode, 0);
  EXPECT_EQ(runInspect(d, {"compare", "--absolute", "1e-12", "zero.UNF", "far.UNF"}).exitCode, 1);
  EXPECT_EQ(runInspect(d, {"compare", "--tolerance", "0.5", "zero.UNF", "near.UNF"}).exitCode, 1);
  ChildResult sign = runInspect(d, {"compare", "zero.UNF", "sign.UNF"});
  EXPECT_NE(sign.out.find("\nchanges of sign: 1\n"), std::string::npos) << sign.out;
  EXPECT_NE(sign.out.find("\n2 -2 2 4 sign-change\n"), std::string::npos) << sign.out;
  // -2 and 2 differ only in the sign bit, so subtracting their bit patterns would give 2^63, this
  // number; it must not appear as a distance.
  EXPECT_EQ(sign.out.find("9223372036854775808"), std::string::npos) << sign.out;
}

}  // namespace
}  // namespace vardo::testing

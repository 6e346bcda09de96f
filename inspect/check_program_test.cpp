// vardo-inspect check on the example and on broken copies of it: every
// problem listed with its place, the run's failure first. Each case is also
// run (runProgram), which holds check to the run's own outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "platform/directory_lock.h"
#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

// Gives each test its own copy of the plate example, so that files can be broken, removed or
// rewritten by a run without touching the source tree or another case.
struct Example {
  ScratchDir dir;
  Example() { copyDirectory(exampleDirectory("plate"), dir.path); }
  // Replaces line `number` (from 1) of COMNEL.DAT.
  void setDescriptionLine(size_t number, const std::string& text) {
    std::string file = readFile(dir.file("COMNEL.DAT"));
    size_t start = 0;
    // Each step moves past one newline. The line must exist: when find gives npos, adding 1 wraps
    // to 0 and the search starts again at the top of the file.
    for (size_t n = 1; n < number; ++n) start = file.find('\n', start) + 1;
    // Stopping at the carriage return keeps the line's own CRLF. The new text may hold a CRLF
    // itself, which turns one line into two and moves the later lines down by one.
    size_t end = file.find('\r', start);
    file.replace(start, end - start, text);
    writeFile(dir.file("COMNEL.DAT"), file);
  }
  // Tests call this before run(), because check leaves the files as they are while a run writes
  // outputs into the same directory.
  ChildResult check() { return runInspect(dir.path, {"check"}); }
  ChildResult run() { return runProgram(dir.path); }
};

// Splits at newlines without giving an empty last entry: "a\nb\n" yields two lines, and so does
// "a\nb". The size of the result can therefore be compared with the number of lines printed.
std::vector<std::string> lines(const std::string& out) {
  std::vector<std::string> result;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    // When no newline is left, end is npos and the length is far too large; substr cuts it to the
    // rest of the text.
    result.push_back(out.substr(start, end - start));
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return result;
}

TEST(InspectCheck, TheExampleHasNoErrorAndOneWarning) {
  Example example;
  ChildResult check = example.check();
  EXPECT_EQ(check.exitCode, 0) << check.out;
  const auto listed = lines(check.out);
  // One line for the warning and one for the closing tally, so that any further finding on the
  // sound example fails here.
  ASSERT_EQ(listed.size(), 2u) << check.out;
  // rfind with position 0 can match only at the start of the line, which makes it a test of the
  // prefix.
  EXPECT_EQ(listed[0].rfind("nei.unf:record 1: warning: 1 element numbers name no record of el.unf", 0), 0u);
  EXPECT_NE(listed[0].find("7 (node 4, slot 3); the run prints 1 read failure line, one for each"), std::string::npos)
      << listed[0];
  EXPECT_EQ(listed[1], "0 errors, 1 warnings");
  // Nothing was written: a run afterwards finds the files as they were.
  EXPECT_EQ(readFile(example.dir.file("b.UNF")), readFile(exampleDirectory("plate") + "/b.UNF"));
  EXPECT_EQ(example.run().exitCode, 0);
}

// One problem each, the first error line as check writes it (a pattern),
// and the run's failure number.
struct BrokenCase {
  const char* what;
  std::function<void(Example&)> breakIt;
  // Matched against the whole line, so a pattern ends in .* where the rest of the line is left
  // open.
  const char* firstError;
};

TEST(InspectCheck, EachBrokenCaseNamesTheRunsFailureWithItsPlace) {
  const BrokenCase cases[] = {
      {"missing TEMP.DAT", [](Example& e) { std::remove(e.dir.file("TEMP.DAT").c_str()); },
       R"(TEMP\.DAT: error: failure 29: file not found, unit 2, file .*[/\\]TEMP\.DAT)"},
      {"a letter in a code line", [](Example& e) { e.setDescriptionLine(2, "1 1 x"); },
       R"(COMNEL\.DAT:2:5: error: failure 59: list-directed I/O syntax error, unit 2, file .*COMNEL\.DAT \['x' is no number, where code line 1: value 2 of node 1 is wanted\])"},
      {"an int32 out of range", [](Example& e) { e.setDescriptionLine(7, "2147483648"); },
       R"(COMNEL\.DAT:7:1: error: failure 64: .*\['2147483648' does not fit equationCount\])"},
      {"COMNEL.DAT ending early", [](Example& e) {
         // Cutting just before the first label leaves all numbers readable, so the end of the file
         // is met only when label1 is wanted.
         std::string file = readFile(e.dir.file("COMNEL.DAT"));
         writeFile(e.dir.file("COMNEL.DAT"), file.substr(0, file.find("label one")));
       }, R"(COMNEL\.DAT:12: error: failure 24: end-of-file during read, .*\[the file ends where label1 is wanted\])"},
      {"a node index out of range", [](Example& e) { e.setDescriptionLine(3, "9 8.0 0.0"); },
       R"(COMNEL\.DAT:3:1: error: failure 68: node index 9 outside 1 to 4, unit 2, .*\[value line 1\])"},
      {"a node index out of range where the row has no columns", [](Example& e) {
         e.setDescriptionLine(1, "4 1 0 0 0 4 0");
         e.setDescriptionLine(2, "5");
         e.setDescriptionLine(3, "");
       }, R"(COMNEL\.DAT:2:1: error: failure 68: node index 5 outside 1 to 4, unit 2, .*\[code line 1\])"},
      {"equationCount below the free degrees", [](Example& e) { e.setDescriptionLine(7, "5"); },
       R"(COMNEL\.DAT:7: error: failure 69: equation count 5 below 6 free degrees of freedom, .*)"},
      {"dofPerNode -7", [](Example& e) { e.setDescriptionLine(1, "4 0 0 0 -7 4 0"); e.setDescriptionLine(2, ""); e.setDescriptionLine(3, ""); },
       R"(el\.unf: error: failure 37: inconsistent record length, .*\[dofPerNode -7 gives the record length 0\])"},
      {"a short nei.unf", [](Example& e) { writeFile(e.dir.file("nei.unf"), sequentialRecord(int32Bytes({1, 2, 3}))); },
       R"(nei\.unf:record 1: error: failure 67: .*\[record 1 holds 12 data bytes; the table needs 64\])"},
      {"an empty u.UNF", [](Example& e) { writeFile(e.dir.file("u.UNF"), ""); },
       R"(u\.UNF:record 1: error: failure 24: end-of-file during read, unit 3, .*\[the file is empty\])"},
      {"nei.unf cut beyond the first fetch", [](Example& e) {
         // The opening length announces 100000 bytes but the file is 20000 long. The record thus
         // starts well and breaks off later, which gives failure 39 and not the 24 of an empty
         // file.
         std::string nei = int32Bytes({100000});
         nei.resize(20000, '\0');
         writeFile(e.dir.file("nei.unf"), nei);
       }, R"(nei\.unf:record 1: error: failure 39: error during read, .*)"},
      {"a load file short of loads", [](Example& e) { writeFile(e.dir.file("3.unf"), "3 0 0 0\n1.0 2.0\n"); },
       R"(3\.unf:3: error: failure 24: .*\[the file ends where the load of node 3, dof 1 is wanted\])"},
      {"a load step without its file", [](Example& e) { writeFile(e.dir.file("TEMP.DAT"), "42\n"); },
       R"(42\.unf: error: failure 29: file not found, .*42\.unf)"},
      {"a missing b.UNF", [](Example& e) { std::remove(e.dir.file("b.UNF").c_str()); },
       R"(b\.UNF: error: failure 29: file not found, .*)"},
      {"a table of 4 GiB", [](Example& e) { e.setDescriptionLine(1, "1073741824 0 0 0 2 4 0"); e.setDescriptionLine(2, ""); e.setDescriptionLine(3, ""); },
       R"(COMNEL\.DAT:1: error: failure 179: Cannot allocate array - overflow on array size calculation\. \[nodeCodes: nodeCount 1073741824 x dofPerNode 2\])"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that the damage of one does not reach the next.
    Example example;
    c.breakIt(example);
    ChildResult check = example.check();
    EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
    std::string first;
    // Warnings may be listed ahead of the first error, so the lines are searched for the error
    // mark. The tally line has no ": error: " and cannot be taken for one.
    for (const std::string& line : lines(check.out)) {
      if (line.find(": error: ") != std::string::npos) {
        first = line;
        break;
      }
    }
    // If no error was listed, first is empty and matches none of the patterns, so the case fails
    // here too.
    EXPECT_TRUE(std::regex_match(first, std::regex(c.firstError))) << first;
    EXPECT_NE(example.run().exitCode, 0);  // and runProgram holds check to it
  }
}

// Breaks two files outright and shortens a third, then asks for the failures in the order of the
// run, with the code line's error first.
TEST(InspectCheck, EveryProblemIsListedNotOnlyTheFirst) {
  Example example;
  example.setDescriptionLine(2, "1 1 x");
  std::remove(example.dir.file("TEMP.DAT").c_str());
  writeFile(example.dir.file("u.UNF"), sequentialRecord(real64Bytes({1.0})));
  ChildResult check = example.check();
  EXPECT_EQ(check.exitCode, 1);
  const auto listed = lines(check.out);
  ASSERT_GE(listed.size(), 3u) << check.out;
  EXPECT_EQ(listed[0].rfind("COMNEL.DAT:2:5: error: failure 59", 0), 0u) << check.out;
  EXPECT_NE(check.out.find("\nTEMP.DAT: error: failure 29"), std::string::npos) << check.out;
  // The tally is 2 though three files were changed: the u.UNF of a single real64 is not counted
  // when the description itself fails. The nei.unf warning of the sound example is absent as well.
  EXPECT_EQ(listed.back(), "2 errors, 0 warnings") << check.out;
  // The run stops at the first of the listed failures, hence 59 and not the 29 of the missing
  // TEMP.DAT.
  EXPECT_EQ(example.run().exitCode, 59);
}

TEST(InspectCheck, AFailureOfUUnfLeavesTheElementNumbersAsTheyAre) {
  // u.UNF is read while el.unf is open; its failure closes every channel.
  Example example;
  writeFile(example.dir.file("u.UNF"), "");
  ChildResult check = example.check();
  const auto listed = lines(check.out);
  // The error, the warning and the tally.
  ASSERT_EQ(listed.size(), 3u) << check.out;
  EXPECT_EQ(listed[0].rfind("u.UNF:record 1: error: failure 24", 0), 0u) << check.out;
  // The count must stay at 1, as on the sound example. A larger one would mean that records of
  // el.unf were taken as missing just because its channel had been closed.
  EXPECT_EQ(listed[1].rfind("nei.unf:record 1: warning: 1 element numbers", 0), 0u) << check.out;
  EXPECT_EQ(example.run().exitCode, 24);
}

// Each change leaves something that check should remark on. The exit code is not tested here; the
// one demand is that some line matches the pattern completely.
TEST(InspectCheck, WarningsOfWhatTheRunSurvives) {
  struct WarningCase {
    const char* what;
    std::function<void(Example&)> change;
    const char* warning;  // a pattern for one whole line
  };
  const WarningCase cases[] = {
      {"a second line for one node", [](Example& e) {
         e.setDescriptionLine(1, "4 2 1 0 2 4 0");
         e.setDescriptionLine(2, "1 1 1\r\n1 1 1");
       }, R"(COMNEL\.DAT:3: warning: a second code line for node 1 \(the first is line 2\); .*)"},
      {"codes all 0", [](Example& e) {
         e.setDescriptionLine(1, "4 2 1 0 2 4 0");
         e.setDescriptionLine(2, "1 1 1\r\n2 0 0");
       }, R"(COMNEL\.DAT:3: warning: the codes of node 2 are all 0: the rewrite drops this line)"},
      {"codeLineCount that the lines do not bear out", [](Example& e) {
         e.setDescriptionLine(1, "4 2 1 0 2 4 0");
         e.setDescriptionLine(2, "1 1 1\r\n2 0 0");
       }, R"(COMNEL\.DAT:1: warning: codeLineCount is 2 but 1 nodes have a code other than 0; the rewrite writes 1 code lines)"},
      {"values all 0.0", [](Example& e) { e.setDescriptionLine(3, "4 0.0 -0.0"); },
       R"(COMNEL\.DAT:3: warning: the values of node 4 are all 0\.0: the rewrite drops this line)"},
      {"equationCount above the free degrees", [](Example& e) { e.setDescriptionLine(7, "8"); },
       R"(COMNEL\.DAT:7: warning: equationCount 8 is above the 6 free degrees of freedom: entries 7 to 8 of b\.UNF stay 0)"},
      {"value lines that valueLineCount does not announce", [](Example& e) { e.setDescriptionLine(1, "4 1 0 0 2 4 0"); },
       R"(COMNEL\.DAT:3: warning: this line looks like a value line, but valueLineCount is 0: .*)"},
      {"a text longer than its field", [](Example& e) { e.setDescriptionLine(12, std::string(25, 'L')); },
       R"(COMNEL\.DAT:12:21: warning: label1 is 25 characters long; the field holds 20 and the rewrite cuts the rest)"},
      {"a value left after the last one read", [](Example& e) { e.setDescriptionLine(7, "6 7"); },
       R"(COMNEL\.DAT:7:3: warning: '7' and the rest of the line are left after the last value read, and dropped)"},
      {"a decimal comma", [](Example& e) { e.setDescriptionLine(3, "4 8,5 0.0"); },
       R"(COMNEL\.DAT:3:7: warning: '0\.0' and the rest .*dropped \(a comma separates values: a decimal comma makes two of one\))"},
      {"a word read as an integer", [](Example& e) { e.setDescriptionLine(4, "0 0 0 0 three"); },
       R"(COMNEL\.DAT:4:9: warning: 'three' is a word, read as the integer -1 by the truth-value rule \(its first letter T\))"},
      {"a word as the load step", [](Example& e) { writeFile(e.dir.file("TEMP.DAT"), "first\n"); },
       R"(TEMP\.DAT:1:1: warning: 'first' is a word, read as the integer 0 by the truth-value rule \(its first letter F\))"},
      {"lines after the loads", [](Example& e) {
         writeFile(e.dir.file("3.unf"), readFile(e.dir.file("3.unf")) + "\r\n9.0 9.0\r\n");
       }, R"(3\.unf:5:1: warning: lines after the loads of the 4 nodes are not read: .*)"},
      {"a first load line like a step number", [](Example& e) {
         writeFile(e.dir.file("3.unf"), "3\r\n" + readFile(e.dir.file("3.unf")) + "0.0\r\n");
       }, R"(3\.unf:1: warning: the first line holds one value, like a step number: .*)"},
      {"el.unf cut inside the fields of its last record", [](Example& e) {
         // A record of el.unf is 288 bytes here. Taking 288 off the end and giving 30 back leaves
         // record 4 with 30 bytes, fewer than the 72 of its fields, so the cut falls inside them.
         std::string elements = readFile(e.dir.file("el.unf"));
         writeFile(e.dir.file("el.unf"), elements.substr(0, elements.size() - 288 + 30));
       }, R"(el\.unf:record 4: warning: the file ends 30 bytes into record 4, inside its fields \(72 bytes\): a run reads the missing bytes as zero)"},
      {"a byte-order mark", [](Example& e) { writeFile(e.dir.file("TEMP.DAT"), "\xEF\xBB\xBF" "3\n"); },
       R"(TEMP\.DAT:1:1: warning: the file starts with a UTF-8 byte-order mark \(bytes EF BB BF\): the run reads it as part of the first value; .*)"},
      {"slots skipped after a read failure", [](Example& e) {
         // The numbers lie slot by slot, four nodes to a slot, so node 4 owns entries 4, 8, 12 and
         // 16: 0, 2, 7 and 3. Element 7 names no record, so the read at slot 3 fails and element 3
         // in slot 4 is never reached.
         writeFile(e.dir.file("nei.unf"), sequentialRecord(int32Bytes({1, 1, 2, 0, 2, 3, 4, 2, 0, 0, 3, 7, 0, 0, 0, 3})));
       }, R"(nei\.unf:record 1: warning: node 4: after the read failure at slot 3 the run skips slots 4 \(element 3\); .*)"},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    Example example;
    c.change(example);
    ChildResult check = example.check();
    bool found = false;
    // All lines are tried, since a change may bring several warnings and the example has one of
    // its own.
    for (const std::string& line : lines(check.out)) found = found || std::regex_match(line, std::regex(c.warning));
    EXPECT_TRUE(found) << check.out;
    example.run();  // runProgram holds check's verdict to the run's
  }
}

// Where the heuristics must stay silent: a repeat count on the first load
// line is several values, and without COMNEL.DAT the size of el.unf's
// records is unknown.
TEST(InspectCheck, NoWarningWhereNothingIsAmiss) {
  struct SilentCase {
    const char* what;
    std::function<void(Example&)> change;
    // A plain piece of text, not a pattern, looked for in the whole output.
    const char* absent;  // no line may hold this
  };
  // In list-directed input 4*0 stands for four zeros, so the first line is one token but four
  // values. A count of tokens would wrongly take it for a step number.
  const SilentCase cases[] = {
      {"a load line of repeat counts", [](Example& e) { writeFile(e.dir.file("3.unf"), "4*0\r\n0.0 20.0 5.0 1.0\r\n0.0 4.0 2.5 -1.0\r\n"); },
       "like a step number"},
      {"no COMNEL.DAT beside a sound el.unf", [](Example& e) { std::filesystem::remove(e.dir.file("COMNEL.DAT")); },
       "el.unf"},
  };
  for (const SilentCase& c : cases) {
    SCOPED_TRACE(c.what);
    Example example;
    c.change(example);
    ChildResult check = example.check();
    EXPECT_EQ(check.out.find(c.absent), std::string::npos) << check.out;
    example.run();
  }
}


// Counts that ask for tables the run refuses: check must give the run's 179
// without taking memory the run never takes. The memory is capped (an
// address-space limit, or under the address sanitizer its cap on one
// allocation) far below what a table of nodeCount entries would take.
TEST(InspectCheck, HugeNodeCountsGiveTheRunsVerdictWithinTheRunsMemory) {
  // dofPerNode is 0 in both headers, so the codes themselves need no room and only nodeCount is
  // huge. 1073741824 is 2 to the power 30; 2147483647 is the largest int32, so adding 1 to it no
  // longer fits 32 bits.
  for (const char* header : {"1073741824 0 0 0 0 4 0", "2147483647 0 0 0 0 4 0"}) {
    SCOPED_TRACE(header);
    Example example;
    example.setDescriptionLine(1, header);
    example.setDescriptionLine(2, "");
    example.setDescriptionLine(3, "");
    const ProgramOptions options = withinSmallMemory();
    // Only check runs under the cap; the run below has the default options and shows that 179 is
    // its verdict without one.
    ChildResult check = runInspect(example.dir.path, {"check"}, options);
    // Tells an orderly refusal from a process that was killed or crashed when its memory ran out.
    EXPECT_EQ(check.termSignal, 0);
    EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
    EXPECT_EQ(check.out.rfind("COMNEL.DAT:1: error: failure 179: ", 0), 0u) << check.out;
    EXPECT_EQ(example.run().exitCode, 179);
  }
}

// dofPerNode -6: records of 32 bytes, fields of 56. Every read of the
// assembly fails, and the run prints a read failure line for each node.
TEST(InspectCheck, RecordsTooShortForTheirFieldsGiveReadFailureLines) {
  Example example;
  // The record lengths expected in these tests fit 32 x (dofPerNode + 7): 288 bytes for 2, 32 for
  // -6 and 0 for -7. So -6 still leaves a record to read, but one shorter than its fields, while
  // -7 is refused as a failure.
  example.setDescriptionLine(1, "4 0 0 0 -6 4 0");
  example.setDescriptionLine(2, "");
  example.setDescriptionLine(3, "");
  ChildResult check = example.check();
  EXPECT_NE(check.out.find("nei.unf:record 1: warning: 9 element numbers name records of el.unf that cannot "
                           "be read: the fields need 56 bytes, a record of dofPerNode -6 holds 32; "),
            std::string::npos)
      << check.out;
  // Nine element numbers cannot be read, yet four lines are printed: the run leaves a node at its
  // first failed slot, so each of the 4 nodes gives one.
  EXPECT_NE(check.out.find("; the run prints 4 read failure lines"), std::string::npos) << check.out;
  ChildResult run = example.run();
  size_t lines = 0;
  // Counts the failure lines in the run's real output, so that the number check foretold is held
  // against what is printed.
  for (size_t at = run.out.find("Eroare de citire"); at != std::string::npos;
       at = run.out.find("Eroare de citire", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 4u) << run.out;
}

// A token with control bytes is shown with them escaped: one diagnostic,
// one line.
TEST(InspectCheck, ControlBytesOfATokenAreShownEscaped) {
  Example example;
  // A vertical tab and a form feed inside the token. The letter y is no hexadecimal digit, so the
  // second escape ends before it.
  example.setDescriptionLine(2, "1 1 x\x0b\x0cy");
  ChildResult check = example.check();
  EXPECT_EQ(check.out.find_first_of("\x0b\x0c"), std::string::npos) << check.out;
  EXPECT_EQ(lines(check.out)[0].rfind(R"(COMNEL.DAT:2:5: error: failure 59: )", 0), 0u) << check.out;
  // The raw string looks for the visible characters of the escapes, a backslash and what follows,
  // not for the control bytes.
  EXPECT_NE(check.out.find(R"(['x\x0b\x0cy' is no number)"), std::string::npos) << check.out;
  example.run();
}

// A run that holds the directory's lock: check names the 30 that a second
// run would meet first. The test holds the lock the way a run does (an
// advisory lock on POSIX, the directory's mutex on Windows).
TEST(InspectCheck, AnotherRunsLockIsFailure30) {
  Example example;
  // The lock is taken on the current directory, so the test process has to move there for the
  // call.
  const std::filesystem::path previous = std::filesystem::current_path();
  // Building the path from char8_t has the bytes read as UTF-8 on every platform, not in the
  // narrow encoding of the system.
  std::filesystem::current_path(std::filesystem::path(std::u8string(example.dir.path.begin(), example.dir.path.end())));
  platform::FileHandle lock;
  const platform::LockOutcome outcome = platform::lockWorkingDirectory(lock);
  // Goes back before the outcome is asserted, because a failed ASSERT leaves the test at once and
  // later tests would start in the wrong directory.
  std::filesystem::current_path(previous);
  ASSERT_EQ(outcome, platform::LockOutcome::locked);
  ChildResult check = example.check();
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.out.rfind("COMNEL.DAT: error: failure 30: ", 0), 0u) << check.out;
  EXPECT_NE(check.out.find("[another run is using this directory]"), std::string::npos) << check.out;
  ProgramOptions options;
  options.checkAgreement = false;  // checked above, while the lock was held
  EXPECT_EQ(runProgram(example.dir.path, options).exitCode, 30);
  // Closing the handle gives the lock up. The check that follows must then succeed, which shows
  // that the lock alone caused failure 30.
  platform::closeFile(lock);
  ChildResult free = example.check();
  EXPECT_EQ(free.exitCode, 0) << free.out;
}

// Binary files that read soundly only in the other byte order: check names
// the setting.
TEST(InspectCheck, TheOtherByteOrderIsNamed) {
  Example example;
  ProgramOptions options;
  // Makes the little-endian files of the example be read as big-endian. The same options go to
  // check and to the run, since the two can agree only under one setting.
  options.environment = {"VARDO_BIG_ENDIAN=all"};
  ChildResult check = runInspect(example.dir.path, {"check"}, options);
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("nei.unf:record 1: warning: record 1 reads soundly only little-endian, but the run "
                           "reads this file big-endian"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(runProgram(example.dir.path, options).exitCode, 24);

  // Little-endian reading of a big-endian nei.unf: the setting is named.
  std::string nei = readFile(example.dir.file("nei.unf"));
  // Works because the length marks and the int32 data are all 4 bytes wide: a mark of 64 turns
  // from 40 00 00 00 into 00 00 00 40.
  for (size_t i = 0; i + 4 <= nei.size(); i += 4) std::reverse(nei.begin() + i, nei.begin() + i + 4);
  writeFile(example.dir.file("nei.unf"), nei);
  // Called without the environment setting, so the swapped file is now the one in the wrong order.
  ChildResult swapped = example.check();
  EXPECT_NE(swapped.out.find("record 1 reads soundly only big-endian, but the run reads this file little-endian: "
                             "the setting VARDO_BIG_ENDIAN=.unf (or =2, or =all)"),
            std::string::npos)
      << swapped.out;
  example.run();
}

TEST(InspectCheck, ReadOnlyOutputs) {
  // Root writes through mode bits, so an immutable file stands for a
  // read-only one (Windows: the read-only attribute); where that cannot be
  // had the case is skipped.
  for (const char* name : {"b.UNF", "COMNEL.DAT"}) {
    Example example;
    // GTEST_SKIP returns from the whole test, so the second file is not tried when the first
    // cannot be made read-only.
    if (!makeReadOnly(example.dir.file(name))) GTEST_SKIP() << "no means to make " << name << " read-only here";
    ChildResult check = example.check();
    EXPECT_EQ(check.exitCode, 1);
    // Searched for anywhere in the output, as the warning on nei.unf may be listed before it.
    EXPECT_NE(check.out.find(std::string(name) + ": error: failure 47: write to READONLY file"), std::string::npos)
        << check.out;
    EXPECT_EQ(example.run().exitCode, 47);
  }
}

}  // namespace
}  // namespace vardo::testing

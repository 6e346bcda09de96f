// vardo-inspect as a user meets it: the example case dumped, compared and
// checked, and broken copies of it. Every check here of a case that a run
// also sees is held to the agreement with the run (runProgram).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <regex>
#include <new>
#include <unistd.h>

#include "datafiles/table.h"
#include "inspect/inspect_program.h"
#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

// A scratch copy of the example after one run, so that b.UNF holds its six
// values.
struct RunExample {
  ScratchDir dir;
  RunExample() {
    copyDirectory(exampleDirectory("plate"), dir.path);
    EXPECT_EQ(runProgram(dir.path).exitCode, 0);
  }
};

bool hasLine(const std::string& out, const std::string& line) {
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// The lines of the output that do not start with '#'.
std::vector<std::string> valueLines(const std::string& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line[0] != '#') lines.push_back(line);
    start = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

std::string swapEach(const std::string& bytes, size_t width) {
  std::string out = bytes;
  for (size_t i = 0; i + width <= out.size(); i += width) std::reverse(out.begin() + i, out.begin() + i + width);
  return out;
}

TEST(InspectDump, EachBinaryFileOfTheExampleWithItsColumns) {
  RunExample example;
  const std::string& d = example.dir.path;
  ChildResult rhs = runInspect(d, {"dump", "b.UNF"});
  EXPECT_EQ(rhs.exitCode, 0) << rhs.err;
  // Each equation with its node and degree of freedom: node 1 is fixed.
  EXPECT_EQ(valueLines(rhs.out),
            (std::vector<std::string>{"1 2 1 10", "2 2 2 0", "3 3 1 2", "4 3 2 2.5", "5 4 1 6", "6 4 2 3"}));
  EXPECT_TRUE(hasLine(rhs.out, "# columns: equation node dof value")) << rhs.out;
  EXPECT_TRUE(hasLine(rhs.out, "# byte order little-endian"));

  ChildResult nei = runInspect(d, {"dump", "nei.unf"});
  EXPECT_EQ(nei.exitCode, 0);
  EXPECT_TRUE(hasLine(nei.out, "# columns: node slot element"));
  EXPECT_TRUE(hasLine(nei.out, "4 3 7")) << nei.out;
  EXPECT_EQ(valueLines(nei.out).size(), 16u);

  ChildResult u = runInspect(d, {"dump", "u.UNF"});
  EXPECT_TRUE(hasLine(u.out, "4 1 0.25")) << u.out;

  ChildResult el = runInspect(d, {"dump", "el.unf"});
  EXPECT_EQ(el.exitCode, 0);
  EXPECT_TRUE(hasLine(el.out, "# dofPerNode 2 (from COMNEL.DAT)"));
  for (const char* line : {"2 direction1 0.6", "2 direction2 0.8", "3 elementForce -4",
                           "4 elementState -1", "1 elementExtra 0"}) {
    EXPECT_TRUE(hasLine(el.out, line)) << line;
  }
  EXPECT_EQ(valueLines(el.out).size(), 4u * 10u);
}

TEST(InspectDump, KindsOutsideTheNamesAndTheShape) {
  ScratchDir dir;
  // Bytes that frame no record and are no text: only --kind tells.
  writeFile(dir.file("result.bin"), std::string("\x07\x00\x00\x00\x01\x02", 6));
  ChildResult refused = runInspect(dir.path, {"dump", "result.bin"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("--kind"), std::string::npos) << refused.err;
  // A text file that is no description gets advice for a text file.
  writeFile(dir.file("5.unf"), "5 0 0 0\n1.0 2.0\n");
  ChildResult text = runInspect(dir.path, {"dump", "5.unf"});
  EXPECT_EQ(text.exitCode, 2);
  EXPECT_NE(text.err.find("is a text file"), std::string::npos) << text.err;
  EXPECT_EQ(text.err.find("--kind int32"), std::string::npos) << text.err;

  // A single record of whole real64 values is a right-hand side, by its
  // contents; --kind says the same.
  writeFile(dir.file("kept.bin"), sequentialRecord(real64Bytes({-0.0, 1e300, 0.1})));
  for (std::vector<std::string> arguments : {std::vector<std::string>{"dump", "kept.bin"},
                                             std::vector<std::string>{"dump", "--kind", "real64", "kept.bin"}}) {
    ChildResult real = runInspect(dir.path, arguments);
    EXPECT_EQ(real.exitCode, 0) << real.err;
    EXPECT_EQ(valueLines(real.out), (std::vector<std::string>{"1 -0", "2 1e+300", "3 0.1"}));
    EXPECT_TRUE(hasLine(real.out, "# shape: no COMNEL.DAT")) << real.out;
  }

  // Elements need dofPerNode: from --dof when no description says it.
  writeFile(dir.file("elements"), elementFile(1, {{{0.5}, 3.0, -2}}));
  EXPECT_EQ(runInspect(dir.path, {"dump", "--kind", "elements", "elements"}).exitCode, 2);
  ChildResult elements = runInspect(dir.path, {"dump", "--kind", "elements", "--dof", "1", "elements"});
  EXPECT_EQ(elements.exitCode, 0) << elements.err;
  EXPECT_TRUE(hasLine(elements.out, "1 direction1 0.5"));
  EXPECT_TRUE(hasLine(elements.out, "1 elementState -2"));
}

TEST(InspectDump, BrokenFramingIsDumpedAsFarAsItIsSound) {
  ScratchDir dir;
  // A whole record, then one that claims 800 bytes of data in a short file.
  std::string file = sequentialRecord(real64Bytes({1.5, 2.5})) + int32Bytes({800}) + std::string(20, '\0');
  writeFile(dir.file("b.UNF"), file);
  ChildResult dump = runInspect(dir.path, {"dump", "b.UNF"});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_EQ(valueLines(dump.out), (std::vector<std::string>{"1 1.5", "2 2.5"}));
  EXPECT_NE(dump.out.find("# fault at byte 24: record 2 at byte 24"), std::string::npos) << dump.out;

  writeFile(dir.file("b.UNF"), sequentialRecord("") + "ab");
  dump = runInspect(dir.path, {"dump", "b.UNF"});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_NE(dump.out.find("# fault at byte 8: 2 bytes after the last record"), std::string::npos) << dump.out;
}

// An el.unf whose last record ends inside its fields: the run reads the
// missing bytes as zero, and the dump says so and ends with 1.
TEST(InspectDump, AnElementFileCutInsideARecordsFields) {
  ScratchDir dir;
  std::string elements = elementFile(1, {{{0.5}, 3.0, -2}, {{0.25}, 1.0, 0}});
  elements.resize(256 + 20);  // records of 256 bytes; record 2 keeps 20 of its 64 field bytes
  writeFile(dir.file("el.unf"), elements);
  ChildResult dump = runInspect(dir.path, {"dump", "--dof", "1", "el.unf"});
  EXPECT_EQ(dump.exitCode, 1) << dump.out;
  EXPECT_NE(dump.out.find("# fault at byte 276: record 2 ends after 20 bytes, within its fields"), std::string::npos)
      << dump.out;
  EXPECT_TRUE(hasLine(dump.out, "2 direction1 0.25"));
  EXPECT_TRUE(hasLine(dump.out, "# record 2: the fields from byte 20 on lie beyond the end of the file; a run "
                                "reads them as zero"))
      << dump.out;
}

// A count from outside the file (--dof, or dofPerNode of COMNEL.DAT) never
// sets how much the dump reads or prints: the file does.
TEST(InspectDump, ElementFieldsAreBoundedByTheFile) {
  ScratchDir dir;
  writeFile(dir.file("el.unf"), std::string(600, '\0'));
  ChildResult many = runInspect(dir.path, {"dump", "--dof", "100000000", "el.unf"});
  EXPECT_EQ(many.exitCode, 1) << many.err;
  EXPECT_EQ(valueLines(many.out).size(), 75u);  // 600 bytes hold 75 directions
  EXPECT_TRUE(hasLine(many.out, "1 direction75 0"));

  // dofPerNode 2^29 wraps the record length to 56 units, far below the
  // fields: no record can be read, as in the run.
  writeFile(dir.file("COMNEL.DAT"), "0 0 0 0 536870912 4 0\n");
  ProgramOptions options;
  options.environment.push_back("ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64");
  ChildResult wide = runInspect(dir.path, {"dump", "el.unf"}, options);
  EXPECT_EQ(wide.termSignal, 0);
  EXPECT_EQ(wide.exitCode, 1) << wide.err;
  EXPECT_TRUE(hasLine(wide.out, "# dofPerNode 536870912 (from COMNEL.DAT)")) << wide.out;
  EXPECT_NE(wide.out.find("a run cannot read any record (status 67)"), std::string::npos) << wide.out;
  EXPECT_TRUE(valueLines(wide.out).empty());
}

TEST(InspectDump, FramesShowEachSubrecordAndItsLengths) {
  ScratchDir dir;
  // One record of three values split over two subrecords: the leading
  // length of the first and the trailing length of the second negated.
  const std::string first = real64Bytes({1.0, 2.0});
  const std::string second = real64Bytes({3.0});
  std::string file = int32Bytes({-16}) + first + int32Bytes({16}) + int32Bytes({8}) + second + int32Bytes({-8});
  writeFile(dir.file("b.UNF"), file);
  ChildResult frames = runInspect(dir.path, {"dump", "--frames", "b.UNF"});
  EXPECT_EQ(frames.exitCode, 0) << frames.err;
  EXPECT_TRUE(valueLines(frames.out).empty());
  EXPECT_TRUE(hasLine(frames.out, "# record 1 at byte 0: 24 data bytes, 3 real64 values, ends at byte 40")) << frames.out;
  EXPECT_TRUE(hasLine(frames.out, "#   subrecord 1 at byte 0: leading length -16, trailing length 16"));
  EXPECT_TRUE(hasLine(frames.out, "#   subrecord 2 at byte 24: leading length 8, trailing length -8"));
  EXPECT_TRUE(hasLine(frames.out, "# nothing follows the last record"));
  EXPECT_EQ(valueLines(runInspect(dir.path, {"dump", "b.UNF"}).out),
            (std::vector<std::string>{"1 1", "2 2", "3 3"}));
}

TEST(InspectDump, BigEndianByOptionOrSetting) {
  ScratchDir dir;
  const std::string data = real64Bytes({6.5, -1.0});
  writeFile(dir.file("b.UNF"), swapEach(int32Bytes({16}), 4) + swapEach(data, 8) + swapEach(int32Bytes({16}), 4));
  for (const auto& [arguments, environment] :
       {std::pair<std::vector<std::string>, std::vector<std::string>>{{"--big-endian", "dump", "b.UNF"}, {}},
        {{"dump", "b.UNF"}, {"VARDO_BIG_ENDIAN=all"}},
        {{"dump", "b.UNF"}, {"VARDO_BIG_ENDIAN=.UNF"}}}) {
    ProgramOptions options;
    options.environment = environment;
    ChildResult dump = runInspect(dir.path, arguments, options);
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(valueLines(dump.out), (std::vector<std::string>{"1 6.5", "2 -1"}));
    EXPECT_TRUE(hasLine(dump.out, "# byte order big-endian"));
  }
  ProgramOptions invalid;
  invalid.environment = {"VARDO_BIG_ENDIAN=sideways"};
  EXPECT_EQ(runInspect(dir.path, {"dump", "b.UNF"}, invalid).exitCode, 2);
}

TEST(InspectCompare, SameChangedAndUnreadable) {
  RunExample example;
  const std::string& d = example.dir.path;
  ChildResult same = runInspect(d, {"compare", "b.UNF", "b.UNF"});
  EXPECT_EQ(same.exitCode, 0);
  EXPECT_TRUE(hasLine(same.out, "differing in their bits: 0")) << same.out;
  EXPECT_TRUE(hasLine(same.out, "first difference: none"));

  // The fourth value, 2.5, changed to 2.75.
  std::string changed = readFile(example.dir.file("b.UNF"));
  const double value = 2.75;
  std::memcpy(changed.data() + 4 + 3 * 8, &value, 8);
  writeFile(example.dir.file("changed.UNF"), changed);
  ChildResult differ = runInspect(d, {"compare", "b.UNF", "changed.UNF"});
  EXPECT_EQ(differ.exitCode, 1);
  EXPECT_TRUE(hasLine(differ.out, "values: 6 in b.UNF, 6 in changed.UNF")) << differ.out;
  EXPECT_TRUE(hasLine(differ.out, "differing in their bits: 1"));
  EXPECT_TRUE(hasLine(differ.out, "largest absolute difference: 0.25"));
  EXPECT_TRUE(hasLine(differ.out, "first difference: index 4: 2.5 against 2.75"));
  EXPECT_EQ(runInspect(d, {"compare", "--tolerance", "0.1", "b.UNF", "changed.UNF"}).exitCode, 0);
  EXPECT_EQ(runInspect(d, {"compare", "--tolerance", "0.05", "b.UNF", "changed.UNF"}).exitCode, 1);

  // A NaN in either file against a number: different under any tolerance,
  // in either order.
  std::string withNan = readFile(example.dir.file("b.UNF"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::memcpy(withNan.data() + 4, &nan, 8);
  writeFile(example.dir.file("nan.UNF"), withNan);
  for (const auto& [a, b] : {std::pair<const char*, const char*>{"nan.UNF", "b.UNF"}, {"b.UNF", "nan.UNF"}}) {
    ChildResult nanPair = runInspect(d, {"compare", "--tolerance", "0.5", a, b});
    EXPECT_EQ(nanPair.exitCode, 1) << a;
    EXPECT_TRUE(hasLine(nanPair.out, "largest relative difference: inf")) << nanPair.out;
    EXPECT_TRUE(hasLine(nanPair.out, "largest distance in units in the last place: inf")) << nanPair.out;
  }

  EXPECT_EQ(runInspect(d, {"compare", "b.UNF", "absent.UNF"}).exitCode, 2);
  writeFile(example.dir.file("cut.UNF"), changed.substr(0, 20));
  EXPECT_EQ(runInspect(d, {"compare", "b.UNF", "cut.UNF"}).exitCode, 2);
  writeFile(example.dir.file("short.UNF"), sequentialRecord(real64Bytes({10, 0, 2})));
  ChildResult shorter = runInspect(d, {"compare", "b.UNF", "short.UNF"});
  EXPECT_EQ(shorter.exitCode, 1);
  EXPECT_TRUE(hasLine(shorter.out, "first difference: index 4: 2.5 against (none)")) << shorter.out;
}

// Memory that the inspector cannot have ends it with a line and status 2,
// never an abort: here every table it asks for throws as operator new does
// when memory runs out.
TEST(InspectCheck, MemoryThatCannotBeHadEndsWithStatus2) {
  RunExample example;
  ChildResult check = runInChild([&] {
    if (chdir(example.dir.path.c_str()) != 0) std::_Exit(99);
    setTableAllocatorForTesting([](size_t, size_t) -> void* { throw std::bad_alloc(); });
    std::_Exit(inspect::runInspect({"check"}));
  });
  EXPECT_EQ(check.exitCode, 2) << check.err;
  EXPECT_EQ(check.termSignal, 0);
  EXPECT_NE(check.err.find("vardo-inspect: failure: out of memory"), std::string::npos) << check.err;
}

TEST(InspectCommandLine, RefusedWithUsage) {
  ScratchDir dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"frobnicate"}, {"dump"}, {"compare", "a"}, {"check", "a", "b"},
        {"dump", "--kind", "text", "x"}, {"compare", "--tolerance", "-1", "a", "b"},
        // A tolerance is a finite number: an infinite one would let any pair pass.
        {"compare", "--tolerance", "inf", "a", "b"}, {"compare", "--tolerance", "1e400", "a", "b"},
        {"compare", "--tolerance", "nan", "a", "b"}, {"--bogus", "check"}}) {
    ChildResult result = runInspect(dir.path, arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments.size();
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
  }
  EXPECT_EQ(runInspect(dir.path, {"check", dir.file("absent")}).exitCode, 2);
}

TEST(InspectCommandLine, VersionIsTheVersionOfVardo) {
  ScratchDir dir;
  ChildResult result = runInspect(dir.path, {"--version"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, std::string("vardo-inspect ") + VARDO_VERSION + "\n");
}

}  // namespace
}  // namespace vardo::testing

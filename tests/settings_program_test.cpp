// The environment settings seen from outside: the built program run in a
// scratch directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system_error.h"
#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo {
namespace {

using testing::ProgramOptions;
using testing::ScratchDir;

// One run for each bad value: a word that is not accepted, an unknown list entry and two empty
// values. The exit status must be 70 and the message must reach the standard error even though a
// report file is named, so the settings are checked before the report is sent anywhere.
TEST(ProgramSettings, BadValueIsRefusedBeforeAnythingIsPrintedOrTouched) {
  const char* badSettings[] = {"VARDO_QUIET=yes", "VARDO_BIG_ENDIAN=al", "VARDO_CALL_CHAIN=",
                               "VARDO_REPORT_LOG="};
  for (const char* bad : badSettings) {
    ScratchDir dir;
    testing::writeFile(dir.file("COMNEL.DAT"), "kept as it is\r\n");
    ProgramOptions options;
    options.environment = {bad, "VARDO_REPORT_FILE=reports.txt"};
    // The last bad setting is the log itself. Adding a good log there as well would define the
    // same variable twice and leave it open which one the program sees.
    if (std::string(bad) != "VARDO_REPORT_LOG=") options.environment.push_back("VARDO_REPORT_LOG=run.log");
    auto result = testing::runProgram(dir.path, options);
    EXPECT_EQ(result.exitCode, 70) << bad;
    EXPECT_EQ(result.out, "") << "no banner before the refusal";
    EXPECT_EQ(result.err.rfind(std::string("vardo: severe (70): invalid value for setting ") + bad + "\r\n", 0), 0u)
        << result.err;
    // The report file and the log have relative names, so either would appear in this listing if
    // the program had created it before refusing.
    EXPECT_EQ(testing::directoryEntries(dir.path), std::vector<std::string>{"COMNEL.DAT"});
    EXPECT_EQ(testing::readFile(dir.file("COMNEL.DAT")), "kept as it is\r\n");
  }
}

// A run in an empty directory fails at COMNEL.DAT (29) after its banner.
struct MissingDescriptionRun {
  // Must stay declared before messageLine, whose initializer asks it for a path; members are
  // initialized in the order of declaration.
  ScratchDir runDir;
  ScratchDir elsewhere;  // holds the report files, away from the run's files
  std::string messageLine =
      "vardo: severe (29): file not found, unit 2, file " + runDir.file("COMNEL.DAT") + "\r\n";
  // Can be called more than once on one object: the run fails at its first input and leaves runDir
  // empty for the next.
  testing::ChildResult run(std::vector<std::string> environment) {
    ProgramOptions options;
    options.environment = std::move(environment);
    return testing::runProgram(runDir.path, options);
  }
};

const char kBanner[] = "\r\n * vardo *\r\n";

TEST(ProgramSettings, ReportFileAndLogReceiveTheRunsReport) {
  MissingDescriptionRun r;
  std::string reports = r.elsewhere.file("reports.txt");
  std::string log = r.elsewhere.file("run.log");
  auto result = r.run({"VARDO_REPORT_FILE=" + reports, "VARDO_REPORT_LOG=" + log});
  EXPECT_EQ(result.exitCode, 29);
  EXPECT_EQ(result.out, kBanner);
  EXPECT_EQ(result.err, "");
  std::string report = testing::readFile(reports);
  // Only the start is fixed: the message line, then the call chain, which opens with "Image ".
  // With VARDO_CALL_CHAIN=0 the message line is the whole report, so the next test can compare for
  // equality.
  EXPECT_EQ(report.rfind(r.messageLine + "Image ", 0), 0u) << report;
  EXPECT_EQ(testing::readFile(log), report);
  EXPECT_TRUE(testing::directoryEntries(r.runDir.path).empty());
}

TEST(ProgramSettings, CallChainZeroAndQuiet) {
  MissingDescriptionRun r;
  auto plain = r.run({"VARDO_CALL_CHAIN=0"});
  EXPECT_EQ(plain.exitCode, 29);
  EXPECT_EQ(plain.err, r.messageLine);

  std::string log = r.elsewhere.file("run.log");
  // Quiet takes away the standard error only; the banner, the log and the exit status are the same
  // as without it.
  auto quiet = r.run({"VARDO_QUIET=1", "VARDO_CALL_CHAIN=0", "VARDO_REPORT_LOG=" + log});
  EXPECT_EQ(quiet.exitCode, 29) << "the exit status still tells";
  EXPECT_EQ(quiet.out, kBanner);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(testing::readFile(log), r.messageLine);
}

TEST(ProgramSettings, UnwritableLogLeavesTheReportOnTheStandardError) {
  MissingDescriptionRun r;
  std::string log = r.elsewhere.file("no such dir/run.log");
  // Quiet is set on purpose: when the log cannot be opened, the report must still come out on the
  // standard error, followed by a line with the reason.
  auto result = r.run({"VARDO_REPORT_LOG=" + log, "VARDO_CALL_CHAIN=0", "VARDO_QUIET=1"});
  EXPECT_EQ(result.exitCode, 29);
#ifdef _WIN32
  // The system's own text for ERROR_PATH_NOT_FOUND.
  const std::string missingDirectory = platform::systemErrorText(platform::SystemError{3});
#else
  const std::string missingDirectory = "No such file or directory";
#endif
  EXPECT_EQ(result.err, r.messageLine + "vardo: cannot open report log " + log + ": " + missingDirectory + "\r\n");
}

// Byte swapping of the example's binary files, as a big-endian machine of
// the suite would have written them.
void swapUnits(std::string& bytes, size_t at, size_t count, size_t unit) {
  // Unit i starts at byte at + i * unit and is reversed in place. With at 4, count 2 and unit 8,
  // bytes 4 to 11 and 12 to 19 are each reversed. The caller keeps the whole range inside the
  // string.
  for (size_t i = 0; i < count; ++i) {
    auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at + i * unit);
    std::reverse(first, first + static_cast<std::ptrdiff_t>(unit));
  }
}

// Every record of a little-endian sequential file, values of `unit` bytes.
std::string swappedSequential(std::string bytes, size_t unit) {
  size_t at = 0;
  // A record is a 4-byte length, the data and the length again, so each step moves on by data + 8.
  // Six real64 give 48 + 8 = 56 bytes.
  while (at + 4 <= bytes.size()) {
    int32_t length = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    // A length may be negative, and its size is what counts. It is widened to 64 bits first
    // because the lowest int32 has no positive counterpart in 32 bits.
    size_t data = static_cast<size_t>(length < 0 ? -static_cast<int64_t>(length) : length);
    EXPECT_EQ(data % unit, 0u);
    // The length has to be read before this swap. For the same reason the function works in one
    // direction only: given a swapped file, it would misread the lengths.
    swapUnits(bytes, at, 1, 4);
    swapUnits(bytes, at + 4, data / unit, unit);
    swapUnits(bytes, at + 4 + data, 1, 4);
    at += data + 8;
  }
  // Fails when bytes are left over or the last record claims more than the file holds.
  EXPECT_EQ(at, bytes.size());
  return bytes;
}

// Element records: dofPerNode directions and six more real64, then an int32
// and a real32; the unread rest of each record is zeros.
std::string swappedElements(std::string bytes, size_t dofPerNode) {
  // With 2 degrees of freedom a record is 32 * 2 + 224 = 288 bytes: eight real64 in bytes 0 to 63,
  // the two 4-byte values in 64 to 71, then zeros, which read the same in either order. There are
  // no length markers between records.
  size_t recordBytes = 32 * dofPerNode + 224;
  EXPECT_EQ(bytes.size() % recordBytes, 0u);
  for (size_t at = 0; at + recordBytes <= bytes.size(); at += recordBytes) {
    swapUnits(bytes, at, dofPerNode + 6, 8);
    swapUnits(bytes, at + 8 * dofPerNode + 48, 2, 4);
  }
  return bytes;
}

// Rewrites the four binary files in place, each with the size of its own values. 3.unf is left as
// it is, and the big-endian runs must leave it equal to the one of the reference run.
void swapExampleFiles(const ScratchDir& dir) {
  auto swapFile = [&](const char* name, auto swap) {
    testing::writeFile(dir.file(name), swap(testing::readFile(dir.file(name))));
  };
  swapFile("nei.unf", [](std::string b) { return swappedSequential(std::move(b), 4); });
  swapFile("u.UNF", [](std::string b) { return swappedSequential(std::move(b), 8); });
  swapFile("b.UNF", [](std::string b) { return swappedSequential(std::move(b), 8); });
  swapFile("el.unf", [](std::string b) { return swappedElements(std::move(b), 2); });  // the plate: 2 dof
}

TEST(ProgramSettings, BigEndianCopyOfTheExampleGivesTheSwappedResult) {
  ScratchDir little;
  testing::copyDirectory(testing::exampleDirectory("plate"), little.path);
  auto reference = testing::runProgram(little.path);
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  std::string referenceRhs = testing::readFile(little.file("b.UNF"));
  ASSERT_EQ(referenceRhs.size(), 56u);

  // Without the setting the swapped files are not read as meant.
  ScratchDir unsetting;
  testing::copyDirectory(testing::exampleDirectory("plate"), unsetting.path);
  swapExampleFiles(unsetting);
  // A length marker of 48, for example, has its bytes turned round and reads as 805306368.
  EXPECT_NE(testing::runProgram(unsetting.path).exitCode, 0);

  // The same files must be matched in each way the setting allows: all of them, by unit number, by
  // file name ending, and by a mixture. Both .unf and .UNF are listed because the example uses
  // both.
  for (const char* list : {"all", "2,3", ".unf,.UNF", "3,.unf,.UNF"}) {
    SCOPED_TRACE(list);
    ScratchDir big;
    testing::copyDirectory(testing::exampleDirectory("plate"), big.path);
    swapExampleFiles(big);
    ProgramOptions options;
    options.environment = {std::string("VARDO_BIG_ENDIAN=") + list};
    auto result = testing::runProgram(big.path, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, reference.out);
    EXPECT_EQ(result.err, reference.err);
    // The expected bytes come from swapping the little-endian result, as swappedSequential cannot
    // read a file that is swapped already.
    EXPECT_EQ(testing::readFile(big.file("b.UNF")), swappedSequential(referenceRhs, 8));
    EXPECT_EQ(testing::readFile(big.file("COMNEL.DAT")), testing::readFile(little.file("COMNEL.DAT")));
    EXPECT_EQ(testing::readFile(big.file("3.unf")), testing::readFile(little.file("3.unf")));
  }
}

}  // namespace
}  // namespace vardo

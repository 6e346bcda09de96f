/*
 * Runs failures in child processes under chosen environment settings and checks where the report
 * ends up. A child sets its variables, calls startRunSettings to read them, and then fails through
 * failRun or a console event. The test compares the exit code, the captured standard error and the
 * bytes of any report or log file. Expected texts are built from the shared message line, and the
 * call-chain listing is either switched off for an exact comparison or checked only by its
 * beginning.
 */
#include "textio/report_sink.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "platform/system_calls.h"
#include "tests/support/child_process.h"
#include "tests/support/event_sending.h"
#include "textio/console_event_report.h"
#include "textio/failure.h"
#include "textio/run_settings.h"

namespace vardo {
namespace {

using testing::ChildResult;
using testing::readFile;
using testing::runInChild;
using testing::ScratchDir;
using testing::sendConsoleEventToThisProcess;

// Must agree with the number, channel and file name that the tests put into their FailureReport;
// changing one of those there changes this text.
const char kMessageLine[] = "vardo: severe (29): file not found, unit 2, file /run/nei.unf\r\n";
// The heading of the call-chain listing. Tests compare the report only up to here, so the rows
// beneath it are free to differ between builds and machines.
const char kTitleLine[] =
    "Image              PC        Routine            Line        Source             \r\n";

using Settings = std::vector<std::pair<const char*, std::string>>;

// A failure of 29 reported in a child that runs with the given settings;
// with `writesMeetAFullDisk` every write of the child through the system
// call seam is refused as the disk full.
ChildResult failWith(const Settings& settings, platform::SystemError systemError = {},
                     bool writesMeetAFullDisk = false) {
  // The variables must be set before startRunSettings, which reads the environment once into the
  // settings record; a later setenv would have no effect on the report. They are set inside the
  // child so that one case does not leak into the next. failRun ends the child with the failure's
  // number as its exit code.
  return runInChild([&] {
    for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
    if (writesMeetAFullDisk) failSystemCallForTesting(SystemCall::write, 1, platform::ErrorKind::diskFull, true);
    startRunSettings();
    FailureReport report;
    report.number = kFileNotFound;
    report.channel = 2;
    report.fileName = "/run/nei.unf";
    report.systemError = systemError;
    failRun(report);
  });
}

// rfind with position 0 can match only at index 0, so a prefix found further into the text does
// not count and the rest is not searched.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

TEST(ReportSettings, WithoutSettingsTheReportGoesToTheStandardError) {
  ChildResult result = failWith({});
  EXPECT_EQ(result.exitCode, 29);
  EXPECT_TRUE(startsWith(result.err, std::string(kMessageLine) + kTitleLine)) << result.err;
  EXPECT_EQ(result.out, "");
}

// The two children differ on purpose: the first has a system error and the listing, the second
// only the message line. Comparing the log with the earlier text plus both captured outputs shows
// that the file is extended, not truncated, and gets the same bytes as the standard error.
TEST(ReportSettings, LogReceivesEveryReportAppendedBesidesTheStandardError) {
  ScratchDir dir;
  std::string log = dir.file("run.log");
  // Not again in the child of the second report, which finds the first.
  if (!testing::fileExists(log)) testing::writeFile(log, "earlier line\n");
  ChildResult first = failWith({{"VARDO_REPORT_LOG", log}}, platform::systemError(platform::ErrorKind::notFound));
  ChildResult second = failWith({{"VARDO_REPORT_LOG", log}, {"VARDO_CALL_CHAIN", "0"}});
  EXPECT_EQ(first.exitCode, 29);
  const std::string systemLine =
      "vardo: " + platform::systemErrorText(platform::systemError(platform::ErrorKind::notFound)) + "\r\n";
  EXPECT_TRUE(startsWith(first.err, systemLine + kMessageLine + kTitleLine))
      << first.err;
  EXPECT_EQ(second.err, kMessageLine);
  // The log holds both reports whole, after what it held, system line included.
  EXPECT_EQ(readFile(log), "earlier line\n" + first.err + second.err);
}

TEST(ReportSettings, ReportFileTakesThePlaceOfTheStandardError) {
  ScratchDir dir;
  std::string reports = dir.file("reports.txt");
  ChildResult result = failWith({{"VARDO_REPORT_FILE", reports}});
  EXPECT_EQ(result.exitCode, 29);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(startsWith(readFile(reports), std::string(kMessageLine) + kTitleLine)) << readFile(reports);

  // With a log as well, both receive the same report.
  std::string log = dir.file("run.log");
  // The report file still holds the first report, so only its end is checked below; the log is new
  // and must hold this report alone. The line end in front of the message shows that the second
  // report starts on a line of its own.
  failWith({{"VARDO_REPORT_FILE", reports}, {"VARDO_REPORT_LOG", log}, {"VARDO_CALL_CHAIN", "0"}});
  EXPECT_EQ(readFile(log), kMessageLine);
  EXPECT_TRUE(readFile(reports).ends_with(std::string("\r\n") + kMessageLine));
}

TEST(ReportSettings, CallChainZeroLeavesOnlyTheMessageLine) {
  ChildResult result = failWith({{"VARDO_CALL_CHAIN", "0"}});
  EXPECT_EQ(result.exitCode, 29);
  EXPECT_EQ(result.err, kMessageLine);
  // The value 1 is the default spelled out, so the listing is back.
  result = failWith({{"VARDO_CALL_CHAIN", "1"}});
  EXPECT_TRUE(startsWith(result.err, std::string(kMessageLine) + kTitleLine)) << result.err;
}

TEST(ReportSettings, QuietShowsNothingButTheLogStillReceivesTheReport) {
  ScratchDir dir;
  std::string log = dir.file("run.log");
  std::string reports = dir.file("reports.txt");
  ChildResult result = failWith({{"VARDO_QUIET", "1"}, {"VARDO_REPORT_LOG", log}, {"VARDO_REPORT_FILE", reports}});
  EXPECT_EQ(result.exitCode, 29);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(startsWith(readFile(log), std::string(kMessageLine) + kTitleLine));
  EXPECT_FALSE(testing::fileExists(reports)) << "quiet shows the report nowhere";

  // With neither a shown report nor a log, the exit code is the only trace of the failure.
  result = failWith({{"VARDO_QUIET", "1"}});
  EXPECT_EQ(result.exitCode, 29);
  EXPECT_EQ(result.err, "");
}

// A file every write of which fails for a full disk: the full device on
// POSIX; on Windows, which has none, a file of the scratch directory whose
// writes the system call seam refuses as the disk full.
struct FullFile {
  std::string path;
  bool refused = false;  // the child's writes are refused (failWith)
};
FullFile fullFileIn(const ScratchDir& dir) {
#ifdef _WIN32
  return {dir.file("full.log"), true};
#else
  static_cast<void>(dir);
  // This device can be opened but refuses writes with ENOSPC, so the trouble line must name the
  // step "write", not "open".
  return {"/dev/full", false};
#endif
}

// The system's own answer to an append to a name in a missing directory and
// to one that names a directory.
#ifdef _WIN32
const platform::SystemError kInAMissingDirectory{ERROR_PATH_NOT_FOUND};
const platform::SystemError kADirectory{ERROR_ACCESS_DENIED};
#else
const platform::SystemError kInAMissingDirectory{ENOENT};
const platform::SystemError kADirectory{EISDIR};
#endif

// The step argument carries the kind of file too: "open report log" with path /x gives "vardo:
// cannot open report log /x: " and then the system's text.
std::string troubleLine(const std::string& step, const std::string& path, platform::SystemError error) {
  return "vardo: cannot " + step + " " + path + ": " + platform::systemErrorText(error) + "\r\n";
}

// fullDisk is handed to failWith as its request to refuse writes. It comes from FullFile::refused,
// so it is false on POSIX even in the full disk cases, where the device itself fails.
struct TroubleCase {
  const char* what;
  const char* setting;
  std::string path;
  bool quiet;
  bool fullDisk;
  std::string troubleLine;
};

// The exact comparison covers two rules of sendReport: a report already on the standard error is
// not repeated when the log fails, and a trouble makes the report appear there even when quiet is
// set.
TEST(ReportSettings, FileThatCannotBeOpenedOrWrittenNeverHidesTheReport) {
  ScratchDir dir;
  std::string missingDirLog = dir.file("missing") + testing::kPathSeparator + "run.log";
  std::string directory = dir.path;
  const FullFile full = fullFileIn(dir);
  const platform::SystemError diskFull = platform::systemError(platform::ErrorKind::diskFull);
  const TroubleCase cases[] = {
      {"log in a missing directory", "VARDO_REPORT_LOG", missingDirLog, false, false,
       troubleLine("open report log", missingDirLog, kInAMissingDirectory)},
      {"quiet, log in a missing directory", "VARDO_REPORT_LOG", missingDirLog, true, false,
       troubleLine("open report log", missingDirLog, kInAMissingDirectory)},
      {"directory as the log", "VARDO_REPORT_LOG", directory, false, false,
       troubleLine("open report log", directory, kADirectory)},
      {"directory as the report file", "VARDO_REPORT_FILE", directory, false, false,
       troubleLine("open report file", directory, kADirectory)},
      {"full disk under the report file", "VARDO_REPORT_FILE", full.path, false, full.refused,
       troubleLine("write report file", full.path, diskFull)},
      {"quiet, full disk under the log", "VARDO_REPORT_LOG", full.path, true, full.refused,
       troubleLine("write report log", full.path, diskFull)},
  };
  for (const auto& c : cases) {
    Settings settings = {{c.setting, c.path}, {"VARDO_CALL_CHAIN", "0"}};
    if (c.quiet) settings.push_back({"VARDO_QUIET", "1"});
    ChildResult result = failWith(settings, {}, c.fullDisk);
    EXPECT_EQ(result.exitCode, 29) << c.what;
    EXPECT_EQ(result.termSignal, 0) << c.what;
    EXPECT_EQ(result.err, kMessageLine + c.troubleLine) << c.what;
  }
  // Appending creates a missing file but not a missing directory.
  EXPECT_FALSE(testing::fileExists(dir.file("missing")));
}

// The log is already as long as the limit allows, so the append cannot add a byte. Such a write
// raises SIGXFSZ, which by default kills the process; sendReport holds it back, and the write
// fails with an error that can be reported.
TEST(ReportSettings, LogAtTheFileSizeLimitFailsItsWriteWithoutKillingTheRun) {
  VARDO_POSIX_ONLY("a file size limit (RLIMIT_FSIZE) exists on POSIX only");
  ScratchDir dir;
  std::string log = dir.file("run.log");
  testing::writeFile(log, std::string(4096, 'x'));
  ChildResult result = runInChild([&] {
#ifndef _WIN32
    // The limit applies to the whole process, so it is lowered in the child only.
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
#endif
    setenv("VARDO_REPORT_LOG", log.c_str(), 1);
    setenv("VARDO_CALL_CHAIN", "0", 1);
    startRunSettings();
    FailureReport report;
    report.number = kFileNotFound;
    report.channel = 2;
    report.fileName = "/run/nei.unf";
    failRun(report);
  });
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.exitCode, 29);
  // The parentheses make the right side a std::string first; without them two character pointers
  // would be added, which does not compile.
  EXPECT_EQ(result.err, kMessageLine + ("vardo: cannot write report log " + log + ": File too large\r\n"));
  EXPECT_EQ(testing::readFile(log).size(), 4096u);
}

// The report file is tried before the log, so its trouble line comes first. The directory fails at
// opening and the full file at writing, which shows that each line keeps its own step and error.
TEST(ReportSettings, BothFilesFailingGiveOneReportAndTwoTroubleLines) {
  ScratchDir dir;
  const FullFile full = fullFileIn(dir);
  ChildResult result = failWith(
      {{"VARDO_REPORT_FILE", dir.path}, {"VARDO_REPORT_LOG", full.path}, {"VARDO_CALL_CHAIN", "0"}}, {},
      full.refused);
  EXPECT_EQ(result.exitCode, 29);
  EXPECT_EQ(result.err, std::string(kMessageLine) + troubleLine("open report file", dir.path, kADirectory) +
                            troubleLine("write report log", full.path,
                                        platform::systemError(platform::ErrorKind::diskFull)));
}

TEST(ReportSettings, ConsoleEventLineFollowsTheSettings) {
  ScratchDir dir;
  std::string reports = dir.file("reports.txt");
  std::string log = dir.file("run.log");
  ChildResult result = runInChild([&] {
    setenv("VARDO_REPORT_FILE", reports.c_str(), 1);
    setenv("VARDO_REPORT_LOG", log.c_str(), 1);
    startRunSettings();
    // Comes after startRunSettings because the settings record is written without a lock, before
    // the console event thread exists, and before the event is sent, so that the event finds its
    // handling in place.
    endRunOnConsoleEvents();
    sendConsoleEventToThisProcess(platform::ConsoleEvent::controlBreak);
    // Keeps the child alive until the event ends it; the full minute passes only if the event does
    // not.
    std::this_thread::sleep_for(std::chrono::seconds(60));
  });
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readFile(reports), "vardo: error (200): program aborting due to control-BREAK event\r\n");
  EXPECT_EQ(readFile(log), readFile(reports));
}

// With memory declared short, the report shrinks to the bare number and a line end. It still
// follows the settings, since sendReport needs no heap and the path was stored by startRunSettings
// beforehand.
TEST(ReportSettings, ReportOfLastResortReachesTheReportFile) {
  ScratchDir dir;
  std::string reports = dir.file("reports.txt");
  ChildResult result = runInChild([&] {
    setenv("VARDO_REPORT_FILE", reports.c_str(), 1);
    startRunSettings();
    setReportMemoryShortForTesting(true);
    failRun(kEndOfFile);
  });
  EXPECT_EQ(result.exitCode, 24);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readFile(reports), "24\r\n");
}

}  // namespace
}  // namespace vardo

/*
 * Checks the wording of failure reports and the ways a run ends. The text tests call failureText
 * and formatReport directly and compare whole strings, line ends included. The death tests let
 * failRun and endRun end a child process, then check its exit status and what it wrote to standard
 * error. Expected statuses come from failureExitStatus, the function failRun itself uses, so these
 * tests tie the two together rather than fixing the status values.
 */
#include "textio/failure.h"

#include <gtest/gtest.h>

#include "platform/process_end.h"
#include "tests/support/child_process.h"

namespace vardo {
namespace {

using testing::seenExitCode;

// Severity stays "severe" and the details stay zero or empty, so a test that needs others sets
// them on the result.
FailureReport onChannel(int32_t number, int32_t channel, std::string file,
                        platform::SystemError systemError = {}) {
  FailureReport r;
  r.number = number;
  r.channel = channel;
  r.fileName = std::move(file);
  r.systemError = systemError;
  return r;
}

struct TextCase {
  int32_t number;
  const char* expected;
};

// Each case gets the same channel and file, including 41 and 179, whose expected texts show that a
// message without placeholders leaves both out.
TEST(FailureText, EveryNumberHasItsText) {
  const TextCase cases[] = {
      {9, "permission to access file denied, unit 2, file /run/x"},
      {22, "input record too long, unit 2, file /run/x"},
      {24, "end-of-file during read, unit 2, file /run/x"},
      {29, "file not found, unit 2, file /run/x"},
      {30, "open failure, unit 2, file /run/x"},
      {37, "inconsistent record length, unit 2, file /run/x"},
      {38, "error during write, unit 2, file /run/x"},
      {39, "error during read, unit 2, file /run/x"},
      {41, "insufficient virtual memory"},
      {42, "no such device, unit 2, file /run/x"},
      {43, "file name specification error, unit 2, file /run/x"},
      {47, "write to READONLY file, unit 2, file /run/x"},
      {59, "list-directed I/O syntax error, unit 2, file /run/x"},
      {64, "input conversion error, unit 2, file /run/x"},
      {67, "input statement requires too much data, unit 2, file /run/x"},
      {179, "Cannot allocate array - overflow on array size calculation."},
  };
  for (const auto& c : cases) EXPECT_EQ(failureText(onChannel(c.number, 2, "/run/x")), c.expected);
}

TEST(FailureText, MendedFaultsAndEventsCarryTheirDetails) {
  FailureReport r = onChannel(kNodeIndexOutOfRange, 2, "/run/COMNEL.DAT");
  r.detail1 = 7;
  r.detail2 = 3;
  EXPECT_EQ(failureText(r), "node index 7 outside 1 to 3, unit 2, file /run/COMNEL.DAT");
  // The same report is used again: unit and file carry over, while the number and both details are
  // replaced.
  r.number = kEquationCountTooSmall;
  r.detail1 = 2;
  r.detail2 = 4;
  EXPECT_EQ(failureText(r), "equation count 2 below 4 free degrees of freedom, unit 2, file /run/COMNEL.DAT");
  FailureReport event;
  // No channel or file is set here, and the expected line names neither.
  event.number = kConsoleEvent;
  event.severity = "error";
  event.detailText = "control-C event";
  EXPECT_EQ(formatReport(event, false), "vardo: error (200): program aborting due to control-C event\r\n");
}

TEST(FailureReportLines, SystemLineComesBeforeTheMessageLine) {
  // The system's wording differs between platforms, so the expected line asks systemErrorText for
  // it. The second report has no system error and must come out as a single line.
  EXPECT_EQ(formatReport(onChannel(38, 2, "/run/b.UNF", platform::systemError(platform::ErrorKind::diskFull)), false),
            "vardo: " + platform::systemErrorText(platform::systemError(platform::ErrorKind::diskFull)) +
                "\r\nvardo: severe (38): error during write, unit 2, file /run/b.UNF\r\n");
  EXPECT_EQ(formatReport(onChannel(29, 2, "/run/nei.unf"), false),
            "vardo: severe (29): file not found, unit 2, file /run/nei.unf\r\n");
}

// What a death test sees of the child's standard error: on Windows GoogleTest
// captures the C library's stream, which a report written to the system's
// handle does not pass, so there only the status is checked (the report's
// lines are checked by the whole runs).
#ifdef _WIN32
#define REPORT_SEEN(pattern) ""
#else
// An empty pattern matches any output, which leaves only the exit status to decide the test.
#define REPORT_SEEN(pattern) pattern
#endif

// The call-chain heading must directly follow the message line, so this relies on the call-chain
// setting being on in the child.
TEST(FailRunDeathTest, WritesMessageAndCallChainAndExitsWithTheNumber) {
  EXPECT_EXIT(failRun(onChannel(29, 2, "/run/nei.unf")),
              ::testing::ExitedWithCode(seenExitCode(platform::failureExitStatus(29))),
              REPORT_SEEN("vardo: severe \\(29\\): file not found, unit 2, file /run/nei.unf\r\n"
                          "Image              PC        Routine            Line        Source             \r\n"));
}

// The flag is set inside the tested statement, so it changes the child process only and later
// tests still get full reports. The anchors demand the number and its line end with nothing around
// them.
TEST(FailRunDeathTest, MemoryShortReportShrinksToTheNumber) {
  EXPECT_EXIT(
      {
        setReportMemoryShortForTesting(true);
        failRun(onChannel(24, 2, "/run/TEMP.DAT"));
      },
      ::testing::ExitedWithCode(seenExitCode(platform::failureExitStatus(24))), REPORT_SEEN("^24\r\n$"));
}

TEST(EndRunDeathTest, ExitsWithZeroAndWritesNothing) {
  EXPECT_EXIT(endRun(), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace vardo

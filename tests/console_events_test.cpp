// Console events end a held run with their report and status; one that the
// run's parent chose to ignore leaves it going on. POSIX sends them as
// signals; Windows as console events, to a run in a console of its own
// (console_event_parent).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "datafiles/channel.h"
#include "driver/main_sequence.h"
#include "platform/console_events.h"
#include "platform/system_calls.h"
#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/event_sending.h"
#include "textio/console_event_report.h"

namespace vardo::testing {
namespace {

using std::chrono::milliseconds;

const std::string kEventLine = "vardo: error (200): program aborting due to ";

// How long a run that takes the event is given to end on it: long for one
// that must, short for one that must not (it then goes on, and is let go).
constexpr milliseconds kTimeToEnd{60000};
constexpr milliseconds kTimeToEndIfTaken{1000};

// The example run alone, in a directory of its own.
struct Reference {
  Outputs old;
  Outputs fresh;
  std::string out;
  std::vector<std::string> entries;
  size_t lastLine = 0;  // where the BMAX line starts in `out`
};

void runReference(Reference& reference) {
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  reference.old = outputsOf(dir);
  const ChildResult run = runProgram(dir.path);
  ASSERT_EQ(run.exitStatus, 0u) << run.err;
  reference.fresh = outputsOf(dir);
  reference.out = run.out;
  reference.entries = directoryEntries(dir.path);
  reference.lastLine = run.out.rfind("\r\n", run.out.size() - 3) + 2;
}

#ifndef _WIN32

// The event as a signal; the parent may have set it to be ignored (nohup
// ignores SIGHUP, a shell ignores SIGINT and SIGQUIT in a background job).
struct EventCase {
  int signalNumber;
  bool ignoredByParent;
  const char* cause;
  uint32_t status;
};

const EventCase kEndingEvents[] = {
    {SIGINT, false, "control-C event", 130},
    {SIGQUIT, false, "control-BREAK event", 1},
    {SIGHUP, false, "window-CLOSE event", 2},
    {SIGTERM, false, "termination request", 143},
};
const EventCase kIgnoredEvents[] = {
    {SIGHUP, true, nullptr, 0},
    {SIGINT, true, nullptr, 0},
};

std::string describe(const EventCase& ec) { return strsignal(ec.signalNumber); }

// The run is held where it waits for the load step, after its banner:
// TEMP.DAT is a named pipe that the test fills only after the signal.
size_t heldBytes(const EventCase&, const Reference&) { return std::strlen("\r\n * vardo *\r\n"); }

ChildResult runSentEvent(const ScratchDir& dir, const EventCase& ec, const Reference&, milliseconds timeToEnd) {
  ChildResult result;
  const std::string step = dir.file("TEMP.DAT");
  if (unlink(step.c_str()) != 0 || mkfifo(step.c_str(), 0600) != 0) return result;
  ScratchDir streams;
  pid_t pid = fork();
  if (pid == 0) {
    if (ec.ignoredByParent) signal(ec.signalNumber, SIG_IGN);
    if (!freopen(streams.file("out").c_str(), "w", stdout) || !freopen(streams.file("err").c_str(), "w", stderr) ||
        chdir(dir.path.c_str()) != 0) {
      _exit(127);
    }
    execl(VARDO_BINARY, VARDO_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The open for writing succeeds once the run has opened TEMP.DAT for
  // reading: it has read COMNEL.DAT and waits for the step number.
  int writer = -1;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((writer = open(step.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < deadline &&
         !(ended = waitpid(pid, &status, WNOHANG) != 0)) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  if (writer >= 0) {
    kill(pid, ec.signalNumber);
    const auto endBy = std::chrono::steady_clock::now() + timeToEnd;
    while (!(ended = waitpid(pid, &status, WNOHANG) != 0) && std::chrono::steady_clock::now() < endBy) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    if (!ended) {
      // Going on through the signal: the step lets it finish.
      const std::string loadStep = readFile(exampleDirectory("plate") + "/TEMP.DAT");
      void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
      static_cast<void>(write(writer, loadStep.data(), loadStep.size()));
      signal(SIGPIPE, previous);
    }
    close(writer);
  } else if (!ended) {
    kill(pid, SIGKILL);
  }
  if (!ended) waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.exitStatus = static_cast<uint32_t>(result.exitCode);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  result.out = readFile(streams.file("out"));
  result.err = readFile(streams.file("err"));
  return result;
}

#else  // Windows

// The event from a console of the run's own, or where that console cannot
// send it as a console delivers it, through the system's routine started
// in the run (see console_event_parent); the run is held in a console
// write: at once, or before its BMAX line, when both outputs are written. What the parent gave it at its start (nothing,
// control-C ignored, a new process group) decides whether control-C ends
// it; the others cannot be ignored.
struct EventCase {
  const char* how;
  const char* event;
  bool beforeTheLastLine;
  const char* cause;
  uint32_t status;
};

// control-C ends with the status that Windows gives a run ended by it.
const EventCase kEndingEvents[] = {
    {"handled", "control-C", false, "control-C event", 0xC000013Au},
    {"handled", "control-C", true, "control-C event", 0xC000013Au},
    {"handled", "control-BREAK", false, "control-BREAK event", 1},
    {"handled", "control-BREAK", true, "control-BREAK event", 1},
    {"handled", "close", false, "window-CLOSE event", 2},
    {"handled", "close", true, "window-CLOSE event", 2},
    {"handled", "control-C/routine", false, "control-C event", 0xC000013Au},
};
// control-C from the console, and through the routine alone: there the
// run's own keeping of the ignore it was started with is what counts.
const EventCase kIgnoredEvents[] = {
    {"ignored", "control-C", false, nullptr, 0},
    {"ignored", "control-C/routine", false, nullptr, 0},
    {"new-group", "control-C", false, nullptr, 0},
    {"new-group", "control-C/routine", false, nullptr, 0},
};

std::string describe(const EventCase& ec) {
  return std::string(ec.event) + ", " + ec.how + (ec.beforeTheLastLine ? ", held before the BMAX line" : ", held at once");
}

size_t heldBytes(const EventCase& ec, const Reference& reference) {
  return ec.beforeTheLastLine ? reference.lastLine : 1;
}

ChildResult runSentEvent(const ScratchDir& dir, const EventCase& ec, const Reference& reference,
                         milliseconds timeToEnd) {
  return runCommand(dir.path, {VARDO_CONSOLE_EVENT_PARENT, ec.how, ec.event,
                               std::to_string(heldBytes(ec, reference)), std::to_string(timeToEnd.count()),
                               VARDO_BINARY});
}

#endif

// The event's line and status; the console output stops where the run was
// held. Held before anything was written, both outputs are old; later, each
// is old or new, never cut, and no other file is left.
TEST(ConsoleEvents, EachEventEndsTheRunWithItsLineAndStatus) {
  Reference reference;
  ASSERT_NO_FATAL_FAILURE(runReference(reference));
  for (const auto& ec : kEndingEvents) {
    SCOPED_TRACE(describe(ec));
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    const size_t held = heldBytes(ec, reference);
    ChildResult run = runSentEvent(dir, ec, reference, kTimeToEnd);
    EXPECT_EQ(run.termSignal, 0);
    EXPECT_EQ(run.exitStatus, ec.status) << run.err;
    EXPECT_EQ(run.err, kEventLine + ec.cause + "\r\n");
    EXPECT_EQ(run.out, reference.out.substr(0, held));
    const Outputs after = outputsOf(dir);
    if (held < reference.lastLine) {
      EXPECT_EQ(after, reference.old);
    }
    EXPECT_TRUE(after.description == reference.old.description || after.description == reference.fresh.description);
    EXPECT_TRUE(after.rhs == reference.old.rhs || after.rhs == reference.fresh.rhs);
    EXPECT_EQ(directoryEntries(dir.path), reference.entries);
  }
}

// A run whose parent set the event to be ignored is sent it while held in
// the middle of its work; it goes on and ends as a run left alone does.
TEST(ConsoleEvents, AnEventThatTheParentIgnoresLeavesTheRunGoingOn) {
  Reference reference;
  ASSERT_NO_FATAL_FAILURE(runReference(reference));
  for (const auto& ec : kIgnoredEvents) {
    SCOPED_TRACE(describe(ec));
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    ChildResult run = runSentEvent(dir, ec, reference, kTimeToEndIfTaken);
    EXPECT_EQ(run.termSignal, 0);
    EXPECT_EQ(run.exitStatus, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, reference.out);
    EXPECT_EQ(outputsOf(dir), reference.fresh);
    EXPECT_EQ(directoryEntries(dir.path), reference.entries);
  }
}

// A request to end while b.UNF's new contents are being written: the new
// file is removed, b.UNF keeps its old contents, and nothing is left beside
// it. POSIX: the termination request (SIGTERM) that batch schedulers and
// timeouts send. Windows has none that a program can catch (a process is
// ended from outside at once); the nearest are control-BREAK and the
// console window closed.
TEST(ConsoleEvents, ARequestToEndDuringAWriteLeavesNoNewFile) {
  struct Request {
    platform::ConsoleEvent event;
    const char* cause;
    uint32_t status;
  };
#ifdef _WIN32
  const Request requests[] = {{platform::ConsoleEvent::controlBreak, "control-BREAK event", 1},
                              {platform::ConsoleEvent::windowClose, "window-CLOSE event", 2}};
#else
  const Request requests[] = {{platform::ConsoleEvent::terminationRequest, "termination request", 143}};
#endif
  for (const auto& request : requests) {
    SCOPED_TRACE(request.cause);
    ScratchDir dir;
    const std::string old(1000, 'o');
    writeFile(dir.file("b.UNF"), old);
    ChildResult result = runInChild([&] {
      endRunOnConsoleEvents();
      openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
      const double values[4] = {1, 2, 3, 4};
      RecordSource record[] = {{values, 4, 8}};
      writeSequentialRecord(2, record);
      sendConsoleEventToThisProcess(request.event);
      std::this_thread::sleep_for(kTimeToEnd);
    });
    EXPECT_EQ(result.termSignal, 0);
    EXPECT_EQ(result.exitStatus, request.status);
    EXPECT_EQ(result.err, kEventLine + request.cause + "\r\n");
    EXPECT_EQ(readFile(dir.file("b.UNF")), old);
    EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"b.UNF"});
  }
}

// Where events cannot be taken (no thread to be had to wait for them; on
// Windows, a handler that the system refuses), the run goes on without (the
// worker threads already do): the example succeeds, and one line where
// reports go says that an event would end the run at once, without its
// report. An event then does so, the system's way. The refusal comes
// through the system-call seam, in the test program; on POSIX also from a
// limit on the user's processes, which binds no root, so that run is made
// as another user.
TEST(ConsoleEvents, ARunWhoseEventThreadCannotStartGoesOnWithoutIt) {
  constexpr int kStillRunning = 97;  // the event did not end the child
  const platform::SystemError refusal = platform::systemError(platform::ErrorKind::wouldBlock);
  const std::string refusalLine = "vardo: console events cannot be handled (" + platform::systemErrorText(refusal) +
                                  "): an event ends the run at once, without its report\r\n";
  // The children first: each runs the test again from its start, up to its
  // call, and so copies the example again into the directories made before.
  const ChildResult ended = runInChild([&] {
    failSystemCallForTesting(SystemCall::consoleEvents, 1, refusal);
    endRunOnConsoleEvents();
    sendConsoleEventToThisProcess(platform::ConsoleEvent::controlC);
    std::this_thread::sleep_for(kTimeToEnd);
    std::_Exit(kStillRunning);
  });
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  const ChildResult run = runInChild([&] {
    failSystemCallForTesting(SystemCall::consoleEvents, 1, refusal);
    std::filesystem::current_path(std::filesystem::path(std::u8string(dir.path.begin(), dir.path.end())));
    vardo::runProgram();
  });
  ScratchDir expectedDir;
  copyDirectory(exampleDirectory("plate"), expectedDir.path);
  const ChildResult expected = runProgram(expectedDir.path);

  EXPECT_EQ(run.termSignal, 0);
  EXPECT_EQ(run.exitStatus, 0u) << run.err;
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(run.err, refusalLine);
  EXPECT_EQ(outputsOf(dir), outputsOf(expectedDir));

  // control-C as the system ends a program that takes no events: SIGINT
  // kills it; Windows ends it with the status of a run ended by control-C
  // (wine with 0).
#ifdef _WIN32
  EXPECT_TRUE(ended.exitStatus == 0xC000013Au || ended.exitStatus == 0u) << ended.exitStatus << ": " << ended.err;
#else
  EXPECT_EQ(ended.termSignal, SIGINT) << ended.err;
#endif
  EXPECT_EQ(ended.err, refusalLine);

#ifndef _WIN32
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user under the limit";
  constexpr uid_t kLimitedUser = 54329;  // no other test runs as this user
  ScratchDir limitedDir;
  copyDirectory(exampleDirectory("plate"), limitedDir.path);
  for (const auto& name : directoryEntries(limitedDir.path)) {
    ASSERT_EQ(chown(limitedDir.file(name).c_str(), kLimitedUser, kLimitedUser), 0);
  }
  ASSERT_EQ(chown(limitedDir.path.c_str(), kLimitedUser, kLimitedUser), 0);
  ProgramOptions options;
  options.uid = static_cast<int>(kLimitedUser);
  options.gid = static_cast<int>(kLimitedUser);
  options.processLimit = 1;
  // The leak check at the end of a sanitized run needs a thread of its own.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  const ChildResult limited = runProgram(limitedDir.path, options);
  EXPECT_EQ(limited.termSignal, 0);
  EXPECT_EQ(limited.exitCode, 0) << limited.err;
  EXPECT_EQ(limited.out, expected.out);
  EXPECT_EQ(limited.err.rfind("vardo: console events cannot be handled (", 0), 0u) << limited.err;
  EXPECT_NE(limited.err.find("): an event ends the run at once, without its report\r\n"), std::string::npos)
      << limited.err;
  EXPECT_EQ(outputsOf(limitedDir), outputsOf(expectedDir));
#endif
}

}  // namespace
}  // namespace vardo::testing

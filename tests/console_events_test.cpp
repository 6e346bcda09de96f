// Console events end a blocked run with their report and status.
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
#include <cstring>
#include <string>
#include <thread>

#include "datafiles/channel.h"
#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"
#include "textio/console_event_report.h"

namespace vardo::testing {
namespace {

#ifndef _WIN32

struct EventCase {
  int signalNumber;
  const char* cause;
  int exitCode;
};

// COMNEL.DAT is a named pipe with no writer: the run blocks in its first read
// until the signal comes.
ChildResult interruptBlockedRun(int signalNumber) {
  ScratchDir dir;
  if (mkfifo(dir.file("COMNEL.DAT").c_str(), 0600) != 0) return {};
  ChildResult result;
  std::thread signaller;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    execl(VARDO_BINARY, VARDO_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  // The banner is printed before COMNEL.DAT is opened; wait for it, then a
  // little more so that the run sits in its read.
  char buffer[4096];
  ssize_t n = read(outPipe[0], buffer, sizeof buffer);
  if (n > 0) result.out.assign(buffer, static_cast<size_t>(n));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, signalNumber);
  while ((n = read(outPipe[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
  while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, static_cast<size_t>(n));
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  return result;
}

TEST(ConsoleEvents, EachEventEndsTheRunWithItsLineAndStatus) {
  const EventCase cases[] = {
      {SIGINT, "control-C event", 130},
      {SIGQUIT, "control-BREAK event", 1},
      {SIGHUP, "window-CLOSE event", 2},
      {SIGTERM, "termination request", 143},
  };
  for (const auto& ec : cases) {
    ChildResult run = interruptBlockedRun(ec.signalNumber);
    EXPECT_EQ(run.termSignal, 0) << ec.cause;
    EXPECT_EQ(run.exitCode, ec.exitCode) << ec.cause;
    EXPECT_EQ(run.out, "\r\n * vardo *\r\n");
    EXPECT_EQ(run.err, std::string("vardo: error (200): program aborting due to ") + ec.cause + "\r\n");
  }
}

// A termination request while b.UNF's new contents are being written: the
// new file is removed, b.UNF keeps its old contents, and nothing is left
// beside it.
TEST(ConsoleEvents, ATerminationRequestDuringAWriteLeavesNoNewFile) {
  ScratchDir dir;
  const std::string old(1000, 'o');
  writeFile(dir.file("b.UNF"), old);
  ChildResult result = runInChild([&] {
    endRunOnConsoleEvents();
    openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
    const double values[4] = {1, 2, 3, 4};
    RecordSource record[] = {{values, 4, 8}};
    writeSequentialRecord(2, record);
    kill(getpid(), SIGTERM);
    for (;;) pause();
  });
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.exitCode, 143);
  EXPECT_EQ(result.err, "vardo: error (200): program aborting due to termination request\r\n");
  EXPECT_EQ(readFile(dir.file("b.UNF")), old);
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"b.UNF"});
}

// Under a limit on the user's processes no thread can be started to wait
// for events. The run goes on without (the worker threads already do): the
// example succeeds, and one line where reports go says that an event would
// end the run at once, without its report. The limit binds no root, so the
// run is made as another user.
TEST(ConsoleEvents, ARunWhoseEventThreadCannotStartGoesOnWithoutIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user under the limit";
  constexpr uid_t kLimitedUser = 54329;  // no other test runs as this user
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  ScratchDir expectedDir;
  copyDirectory(exampleDirectory("plate"), expectedDir.path);
  const ChildResult expected = runProgram(expectedDir.path);
  for (const auto& name : directoryEntries(dir.path)) {
    ASSERT_EQ(chown(dir.file(name).c_str(), kLimitedUser, kLimitedUser), 0);
  }
  ASSERT_EQ(chown(dir.path.c_str(), kLimitedUser, kLimitedUser), 0);
  ProgramOptions options;
  options.uid = static_cast<int>(kLimitedUser);
  options.gid = static_cast<int>(kLimitedUser);
  options.processLimit = 1;
  // The leak check at the end of a sanitized run needs a thread of its own.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  ChildResult run = runProgram(dir.path, options);
  EXPECT_EQ(run.termSignal, 0);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(run.err.rfind("vardo: console events cannot be handled (", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("): an event ends the run at once, without its report\r\n"), std::string::npos) << run.err;
  EXPECT_EQ(outputsOf(dir), outputsOf(expectedDir));
}

// A run whose parent ignores the signal (nohup ignores SIGHUP; a shell
// ignores SIGINT in a background job) is sent it while it waits in the
// middle of its work: TEMP.DAT is a named pipe that the test fills only
// after the signal. The run goes on and ends as a run left alone does.
ChildResult runSentIgnoredSignal(const ScratchDir& dir, int signalNumber) {
  ChildResult result;
  const std::string step = dir.file("TEMP.DAT");
  if (unlink(step.c_str()) != 0 || mkfifo(step.c_str(), 0600) != 0) return result;
  ScratchDir streams;
  pid_t pid = fork();
  if (pid == 0) {
    signal(signalNumber, SIG_IGN);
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((writer = open(step.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < deadline &&
         waitpid(pid, &status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (writer >= 0) {
    kill(pid, signalNumber);
    // Time for a run that took the signal to end on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A run that has ended leaves the pipe without a reader: the write then
    // fails (EPIPE, the test's SIGPIPE held off) and the run's status tells.
    const std::string loadStep = readFile(exampleDirectory("plate") + "/TEMP.DAT");
    void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
    static_cast<void>(write(writer, loadStep.data(), loadStep.size()));
    signal(SIGPIPE, previous);
    close(writer);
    waitpid(pid, &status, 0);
  } else if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  result.out = readFile(streams.file("out"));
  result.err = readFile(streams.file("err"));
  return result;
}

TEST(ConsoleEvents, AnEventThatTheParentIgnoresLeavesTheRunGoingOn) {
  Outputs fresh;
  ASSERT_NO_FATAL_FAILURE(runExampleAlone(fresh));
  for (int signalNumber : {SIGHUP, SIGINT}) {
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    ChildResult run = runSentIgnoredSignal(dir, signalNumber);
    EXPECT_EQ(run.termSignal, 0) << strsignal(signalNumber);
    EXPECT_EQ(run.exitCode, 0) << strsignal(signalNumber) << ": " << run.err;
    EXPECT_EQ(run.err, "") << strsignal(signalNumber);
    unlink(dir.file("TEMP.DAT").c_str());
    EXPECT_EQ(outputsOf(dir), fresh) << strsignal(signalNumber);
  }
}

TEST(ConsoleEvents, ControlCEndsTheRunUnlessTheParentIgnoresIt) { VARDO_WINDOWS_ONLY("console events from a console of the run's own; the events come as signals on POSIX (EachEventEndsTheRunWithItsLineAndStatus)"); }

#else  // Windows

TEST(ConsoleEvents, EachEventEndsTheRunWithItsLineAndStatus) { VARDO_POSIX_ONLY("the events come as signals; control-C from a console is ControlCEndsTheRunUnlessTheParentIgnoresIt"); }
TEST(ConsoleEvents, ATerminationRequestDuringAWriteLeavesNoNewFile) { VARDO_POSIX_ONLY("a termination request is SIGTERM, a signal Windows does not have"); }
TEST(ConsoleEvents, ARunWhoseEventThreadCannotStartGoesOnWithoutIt) { VARDO_POSIX_ONLY("a limit on the user's processes (RLIMIT_NPROC) for another user"); }
TEST(ConsoleEvents, AnEventThatTheParentIgnoresLeavesTheRunGoingOn) { VARDO_POSIX_ONLY("signals; a parent that ignores control-C is a case of ControlCEndsTheRunUnlessTheParentIgnoresIt"); }

// A parent (console_event_parent) starts the run in a console of its own,
// holds it in a console write after so many bytes of its standard output,
// and sends control-C to the console. What the parent chose at the start
// (nothing, control-C ignored, a new process group) decides the outcome.
struct ControlCCase {
  const char* how;
  bool beforeTheLastLine;  // held before the BMAX line, else after one byte
  bool ends;               // the event ends the run (else it is ignored)
};

TEST(ConsoleEvents, ControlCEndsTheRunUnlessTheParentIgnoresIt) {
  ScratchDir oldDir;
  copyDirectory(exampleDirectory("plate"), oldDir.path);
  const Outputs old = outputsOf(oldDir);
  ScratchDir freshDir;
  copyDirectory(exampleDirectory("plate"), freshDir.path);
  const ChildResult fresh = runProgram(freshDir.path);
  ASSERT_EQ(fresh.exitStatus, 0u) << fresh.err;
  const size_t lastLine = fresh.out.rfind("\r\n", fresh.out.size() - 3) + 2;  // the BMAX line's start

  const ControlCCase cases[] = {
      {"handled", false, true},
      {"handled", true, true},
      {"ignored", false, false},
      {"new-group", false, false},
  };
  for (const auto& cc : cases) {
    SCOPED_TRACE(std::string(cc.how) + (cc.beforeTheLastLine ? ", held before the BMAX line" : ", held at once"));
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    const size_t held = cc.beforeTheLastLine ? lastLine : 1;
    ChildResult run = runCommand(dir.path, {VARDO_CONSOLE_EVENT_PARENT, cc.how, std::to_string(held), VARDO_BINARY});
    if (cc.ends) {
      // The event's line and the status that Windows gives a run ended by
      // control-C; the console output stops where the run was held. Held
      // in the banner, nothing was written yet; later, each output is old
      // or new, never cut.
      EXPECT_EQ(run.exitStatus, 0xC000013Au) << run.err;
      EXPECT_EQ(run.err, "vardo: error (200): program aborting due to control-C event\r\n");
      EXPECT_EQ(run.out, fresh.out.substr(0, held));
      const Outputs after = outputsOf(dir);
      const Outputs now = outputsOf(freshDir);
      if (!cc.beforeTheLastLine) {
        EXPECT_EQ(after, old);
      }
      EXPECT_TRUE(after.description == old.description || after.description == now.description);
      EXPECT_TRUE(after.rhs == old.rhs || after.rhs == now.rhs);
    } else {
      EXPECT_EQ(run.exitStatus, 0u) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, fresh.out);
      EXPECT_EQ(outputsOf(dir), outputsOf(freshDir));
    }
    EXPECT_EQ(directoryEntries(dir.path), directoryEntries(freshDir.path));
  }
}

#endif

}  // namespace
}  // namespace vardo::testing

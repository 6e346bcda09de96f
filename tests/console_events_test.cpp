// Console events end a blocked run with their report and status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

struct EventCase {
  int signalNumber;
  const char* word;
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
      {SIGINT, "control-C", 130},
      {SIGQUIT, "control-BREAK", 1},
      {SIGHUP, "window-CLOSE", 2},
  };
  for (const auto& ec : cases) {
    ChildResult run = interruptBlockedRun(ec.signalNumber);
    EXPECT_EQ(run.termSignal, 0) << ec.word;
    EXPECT_EQ(run.exitCode, ec.exitCode) << ec.word;
    EXPECT_EQ(run.out, "\r\n * vardo *\r\n");
    EXPECT_EQ(run.err, std::string("vardo: error (200): program aborting due to ") + ec.word + " event\n");
  }
}

}  // namespace
}  // namespace vardo::testing

// Two runs in one directory at once: the second ends at once with 30 and
// touches nothing, so no update of COMNEL.DAT is lost.
#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "driver/main_sequence.h"
#include "platform/system_calls.h"
#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/test_child.h"

namespace vardo::testing {
namespace {

using namespace std::chrono_literals;

// Long enough for a run under wine on a loaded machine.
constexpr auto kLongestWait = 120s;

// Whether the file appears before `stop` is set or the longest wait ends.
bool appearsBefore(const std::string& path, const std::atomic<bool>& stop) {
  const auto end = std::chrono::steady_clock::now() + kLongestWait;
  while (!fileExists(path) && !stop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  return fileExists(path);
}

// The first run is the test program's child running the program in itself,
// held by a system call hook at its first read (the lock is a run's first
// step, taken before any file is read) until the test says go; the second
// is the program, started meanwhile.
TEST(DirectoryLock, TwoRunsAtOnceOneCompletesTheOtherEndsWith30) {
  ScratchDir dir;
  ScratchDir signals;  // "held" from the first run, "go" from the test
  copyDirectory(exampleDirectory("plate"), dir.path);
  const std::string held = signals.file("held");
  const std::string go = signals.file("go");
  ProgramOptions racing;
  racing.checkAgreement = false;  // the outcome is the race's, not the case's

  // Started by the test only, not again in its child, which is the first run.
  std::atomic<bool> firstEnded = false;
  std::future<std::optional<ChildResult>> second;
  if (!isTestChild()) {
    second = std::async(std::launch::async, [&] {
      std::optional<ChildResult> run;
      if (appearsBefore(held, firstEnded)) run = runProgram(dir.path, racing);
      writeFile(go, "");
      return run;
    });
  }
  ChildResult first = runInChild([&] {
    if (chdir(dir.path.c_str()) != 0) std::_Exit(99);
    std::atomic<bool> holding = false;  // the hook may be called on two threads
    setSystemCallHookForTesting([&](SystemCall kind) {
      if (kind == SystemCall::read && !holding.exchange(true)) {
        writeFile(held, "");
        std::atomic<bool> never = false;
        if (!appearsBefore(go, never)) {
          std::fputs("the test never said go\n", stderr);
          std::_Exit(98);
        }
      }
      return platform::SystemError{};
    });
    vardo::runProgram();
  });
  firstEnded = true;
  std::optional<ChildResult> b = second.get();
  ASSERT_TRUE(b) << "the first run never reached a read: " << first.err;

  EXPECT_EQ(b->exitCode, 30) << b->err;
  EXPECT_EQ(b->out, "\r\n * vardo *\r\n");
  EXPECT_EQ(b->err.rfind("vardo: another run is using this directory\r\n"
                         "vardo: severe (30): open failure, unit 2, file " +
                             dir.file("COMNEL.DAT") + "\r\n",
                         0),
            0u)
      << b->err;
  // The first run, let go, completes as a run alone does and leaves nothing
  // of the second.
  ScratchDir alone;
  copyDirectory(exampleDirectory("plate"), alone.path);
  ChildResult lone = runProgram(alone.path);
  ASSERT_EQ(lone.exitCode, 0) << lone.err;
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, lone.out);
  EXPECT_EQ(outputsOf(dir), outputsOf(alone));
  EXPECT_EQ(directoryEntries(dir.path), directoryEntries(alone.path));
}

#ifndef _WIN32

// Without read permission on the directory there is no lock to take: the
// run goes on without it. Mode bits do not bind root, so this runs as
// another user.
TEST(DirectoryLock, ADirectoryThatCannotBeReadIsUsedWithoutTheLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  ScratchDir top;
  chmod(top.path.c_str(), 0755);
  std::string path = top.file("case");
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  copyDirectory(exampleDirectory("plate"), path);
  const uid_t user = 54321;
  for (const auto& name : directoryEntries(path)) ASSERT_EQ(chown((path + "/" + name).c_str(), user, user), 0);
  ASSERT_EQ(chown(path.c_str(), user, user), 0);
  ASSERT_EQ(chmod(path.c_str(), 0333), 0);
  ProgramOptions options;
  options.uid = static_cast<int>(user);
  options.gid = static_cast<int>(user);
  ChildResult run = runProgram(path, options);
  chmod(path.c_str(), 0755);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
}


#else

TEST(DirectoryLock, ADirectoryThatCannotBeReadIsUsedWithoutTheLock) { VARDO_POSIX_ONLY("runs the program as another user, whom mode bits bind"); }

#endif

}  // namespace
}  // namespace vardo::testing

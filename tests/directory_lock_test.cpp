// Two runs in one directory at once: the second ends at once with 30 and
// touches nothing, so no update of COMNEL.DAT is lost.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

#ifndef _WIN32

using namespace std::chrono_literals;

// Whether some process holds an exclusive lock on the directory.
bool directoryLocked(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // drops our own lock, if we got it
  return held;
}

// Feeds the step number to a run that waits for it on the named pipe; a
// second opening gives end-of-file to any run still waiting.
void feedStep(const std::string& fifo, const char* text) {
  int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;  // no run is reading
  (void)!write(fd, text, strlen(text));
  close(fd);
}

TEST(DirectoryLock, TwoRunsAtOnceOneCompletesTheOtherEndsWith30) {
  Outputs fresh;
  ASSERT_NO_FATAL_FAILURE(runExampleAlone(fresh));

  // The first run holds the directory while it waits for TEMP.DAT, a named
  // pipe; the second starts then.
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  std::remove(dir.file("TEMP.DAT").c_str());
  ASSERT_EQ(mkfifo(dir.file("TEMP.DAT").c_str(), 0600), 0);
  ProgramOptions racing;
  racing.checkAgreement = false;  // the outcome is the race's, not the case's
  std::future<ChildResult> first = std::async(std::launch::async, [&] { return runProgram(dir.path, racing); });
  for (int i = 0; i < 1000 && !directoryLocked(dir.path); ++i) std::this_thread::sleep_for(10ms);
  std::future<ChildResult> second = std::async(std::launch::async, [&] { return runProgram(dir.path, racing); });
  bool secondEndedAlone = second.wait_for(20s) == std::future_status::ready;
  feedStep(dir.file("TEMP.DAT"), "3\r\n");
  for (int i = 0; i < 100 && (first.wait_for(100ms) != std::future_status::ready ||
                              second.wait_for(0ms) != std::future_status::ready);
       ++i) {
    feedStep(dir.file("TEMP.DAT"), "");
  }
  ChildResult a = first.get();
  ChildResult b = second.get();

  EXPECT_TRUE(secondEndedAlone) << "the second run waited for the first";
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(b.exitCode, 30) << b.err;
  EXPECT_EQ(b.out, "\r\n * vardo *\r\n");
  EXPECT_EQ(b.err.rfind("vardo: another run is using this directory\r\n"
                        "vardo: severe (30): open failure, unit 2, file " +
                            dir.file("COMNEL.DAT") + "\r\n",
                        0),
            0u)
      << b.err;
  EXPECT_EQ(outputsOf(dir), fresh);
  EXPECT_EQ(directoryEntries(dir.path).size(), 7u);
}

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


#else  // Windows: each test is POSIX only

TEST(DirectoryLock, TwoRunsAtOnceOneCompletesTheOtherEndsWith30) { VARDO_POSIX_ONLY("holds the first run on a named pipe; Windows: WindowsRun.ASecondRunWhileTheFirstHoldsTheDirectoryGets30"); }
TEST(DirectoryLock, ADirectoryThatCannotBeReadIsUsedWithoutTheLock) { VARDO_POSIX_ONLY("runs the program as another user, whom mode bits bind"); }

#endif

}  // namespace
}  // namespace vardo::testing

// The replay of the fuzz inputs in the test command works in a scratch
// directory under TMPDIR and leaves nothing behind.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <string>

#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

TEST(FuzzReplay, WorksUnderTmpdirAndLeavesNothingThere) {
#ifdef _WIN32
  VARDO_POSIX_ONLY("the fuzz harnesses and their replay are built on POSIX only");
#else
  ScratchDir temporary;
  // An old time on the directory: making and removing the scratch
  // directory in it moves the time on.
  const timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, temporary.path.c_str(), old, 0), 0);
  ProgramOptions options;
  options.binary = VARDO_FUZZ_REPLAY;
  options.arguments = {std::string(VARDO_SOURCE_DIR) + "/fuzz/corpus/free_form/mixed"};
  options.environment = {"TMPDIR=" + temporary.path};
  ChildResult replay = runProgram(temporary.path, options);
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  EXPECT_EQ(replay.err, "1 inputs ran\n");
  struct stat info {};
  ASSERT_EQ(stat(temporary.path.c_str(), &info), 0);
  EXPECT_NE(info.st_mtim.tv_sec, 1000) << "the scratch directory was not made under TMPDIR";
  EXPECT_TRUE(directoryEntries(temporary.path).empty());
#endif
}

}  // namespace
}  // namespace vardo::testing

// The replay of the fuzz inputs in the test command works in a scratch
// directory under the system's temporary directory and leaves nothing
// behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/standard_streams.h"
#include "tests/support/child_process.h"
#include "tests/support/file_handles.h"

namespace vardo::testing {
namespace {

TEST(FuzzReplay, WorksUnderTheTemporaryDirectoryAndLeavesNothingThere) {
  ScratchDir temporary;
  // An old time on the directory: making and removing the scratch
  // directory in it moves the time on.
  ASSERT_TRUE(setOldWriteTime(temporary.path));
  const auto old = std::filesystem::last_write_time(temporary.path);
  ProgramOptions options;
  options.binary = VARDO_FUZZ_REPLAY;
  options.arguments = {std::string(VARDO_SOURCE_DIR) + "/fuzz/corpus/free_form/mixed"};
  // The variable that names the temporary directory: TMPDIR on POSIX, TMP
  // (before TEMP) on Windows.
#ifdef _WIN32
  options.environment = {"TMP=" + temporary.path};
#else
  options.environment = {"TMPDIR=" + temporary.path};
#endif
  ChildResult replay = runProgram(temporary.path, options);
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  // Its count line is a line of the C library's text stream, which ends it
  // as the system ends text lines.
  EXPECT_EQ(replay.err, std::string("1 inputs ran") + platform::systemLineEnd());
  EXPECT_NE(std::filesystem::last_write_time(temporary.path), old)
      << "the scratch directory was not made under the temporary directory";
  EXPECT_TRUE(directoryEntries(temporary.path).empty());
}

}  // namespace
}  // namespace vardo::testing

// A named pipe as an output would wait for a reader: the run ends with 38
// before writing anything, and check says so. A device is written as it
// comes, as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

TEST(OutputKind, ANamedPipeAsAnOutputEndsWith38AndNeverWaits) {
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  const std::string oldDescription = readFile(dir.file("COMNEL.DAT"));
  std::remove(dir.file("b.UNF").c_str());
  ASSERT_EQ(mkfifo(dir.file("b.UNF").c_str(), 0600), 0);
  // A run that waits for a reader is killed after a while, and fails here.
  ChildResult run = runCommand(dir.path, {"/usr/bin/timeout", "-s", "KILL", "60", VARDO_BINARY});
  EXPECT_EQ(run.exitCode, 38) << run.err;
  EXPECT_EQ(run.err.rfind("vardo: a named pipe; an output must be a file or a device\r\n"
                          "vardo: severe (38): error during write, unit 2, file " +
                              dir.file("b.UNF") + "\r\n",
                          0),
            0u)
      << run.err;
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), oldDescription);

  ChildResult check = runInspect(dir.path, {"check"});
  EXPECT_EQ(check.exitCode, 1);
  const std::string error = "b.UNF: error: failure 38: error during write, unit 2, file " + dir.file("b.UNF");
  EXPECT_EQ(check.out.find(": error: "), check.out.find(error) + 5) << "the first error:\n" << check.out;
}

TEST(OutputKind, ADeviceAsAnOutputIsWrittenAsItComes) {
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  std::remove(dir.file("b.UNF").c_str());
  ASSERT_EQ(symlink("/dev/null", dir.file("b.UNF").c_str()), 0);
  ChildResult run = runCommand(dir.path, {"/usr/bin/timeout", "-s", "KILL", "60", VARDO_BINARY});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("BMAX =   10.00000"), std::string::npos) << run.out;
  struct stat link {};
  ASSERT_EQ(lstat(dir.file("b.UNF").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays";
  EXPECT_EQ(runInspect(dir.path, {"check"}).out.find("b.UNF: error"), std::string::npos);
}

}  // namespace
}  // namespace vardo::testing

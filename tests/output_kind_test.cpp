// An output that is not a regular file (a named pipe, a device) can be
// neither replaced whole nor rewritten in place: the run ends with 38 before
// writing anything, never waiting on a pipe for a reader, and check says so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

TEST(OutputKind, AnOutputThatIsNotARegularFileEndsWith38AndNeverWaits) {
  struct Case {
    const char* what;
    bool pipe;  // else a link to the null device
  } cases[] = {{"named pipe", true}, {"device", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    const std::string oldDescription = readFile(dir.file("COMNEL.DAT"));
    std::remove(dir.file("b.UNF").c_str());
    if (c.pipe) {
      ASSERT_EQ(mkfifo(dir.file("b.UNF").c_str(), 0600), 0);
    } else {
      ASSERT_EQ(symlink("/dev/null", dir.file("b.UNF").c_str()), 0);
    }
    // A run that waits for a reader is killed after a while, and fails here.
    ChildResult run = runCommand(dir.path, {"/usr/bin/timeout", "-s", "KILL", "60", VARDO_BINARY});
    EXPECT_EQ(run.exitCode, 38) << run.err;
    EXPECT_EQ(run.err.rfind("vardo: not a regular file; an output must be one\r\n"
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
}

}  // namespace
}  // namespace vardo::testing

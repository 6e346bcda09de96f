// Runs whose standard streams are closed, or whose console has gone away:
// the run still ends with its own status, and no data file receives a byte
// meant for the console.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

// The plate example, or the same with a COMNEL.DAT that breaks the syntax.
void writeCase(const ScratchDir& dir, bool failing) {
  copyDirectory(exampleDirectory("plate"), dir.path);
  if (failing) writeFile(dir.file("COMNEL.DAT"), "1 x\r\n");
}

Outputs newOutputs() {
  ScratchDir dir;
  writeCase(dir, false);
  ChildResult run = runProgram(dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return outputsOf(dir);
}

TEST(StandardStreams, AClosedStandardStreamTakesNoFileOfTheRun) {
  const Outputs fresh = newOutputs();
  struct Case {
    int closed;
    bool failing;
    uint64_t fileSizeLimit;
    int exitCode;
  };
  const Case cases[] = {
      {0, false, kNoLimit, 0},  {1, false, kNoLimit, 0},
      {2, false, kNoLimit, 0},  {0, true, kNoLimit, 59},
      {1, true, kNoLimit, 59},  {2, true, kNoLimit, 59},
      {2, false, 20, 38},  // the report of the refused write must not go into b.UNF
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.fileSizeLimit != kNoLimit) continue;  // POSIX only: Windows has no file size limit
#endif
    SCOPED_TRACE("descriptor " + std::to_string(c.closed) + (c.failing ? ", failing run" : "") +
                 (c.fileSizeLimit != kNoLimit ? ", file size limit" : ""));
    ScratchDir dir;
    writeCase(dir, c.failing);
    const Outputs old = outputsOf(dir);
    ProgramOptions options;
    options.closedDescriptors = {c.closed};
    options.fileSizeLimit = c.fileSizeLimit;
    ChildResult run = runProgram(dir.path, options);
    EXPECT_EQ(run.termSignal, 0);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(outputsOf(dir), c.exitCode == 0 ? fresh : old);
    if (c.closed != 1) {
      EXPECT_EQ(run.out.substr(0, 14), "\r\n * vardo *\r\n");
    }
    if (c.closed != 2 && c.exitCode != 0) {
      EXPECT_EQ(run.err.rfind("vardo: severe (" + std::to_string(c.exitCode) + ")", 0), 0u) << run.err;
    }
    EXPECT_EQ(directoryEntries(dir.path).size(), 7u);
  }
}

// The console is a pipe whose reader has gone: the banner cannot be written,
// which is failure 38 on the console, and nothing else is touched. When the
// standard error has gone too, the report is lost but the status tells.
TEST(StandardStreams, AConsoleThatHasGoneAwayEndsTheRunWith38) {
  for (bool errorGoneToo : {false, true}) {
    SCOPED_TRACE(errorGoneToo ? "standard error gone too" : "standard output gone");
    ScratchDir dir;
    writeCase(dir, false);
    const Outputs old = outputsOf(dir);
    ProgramOptions options;
    options.brokenPipes = errorGoneToo ? std::vector<int>{1, 2} : std::vector<int>{1};
    ChildResult run = runProgram(dir.path, options);
    EXPECT_EQ(run.termSignal, 0) << "killed by a signal";
    EXPECT_EQ(run.exitCode, 38);
    if (!errorGoneToo) {
#ifdef _WIN32
      // The system's words for a pipe whose reader has gone.
      const std::string systemLine = run.err.substr(0, run.err.find("\r\n") + 2);
      EXPECT_EQ(systemLine.rfind("vardo: ", 0), 0u) << run.err;
#else
      const std::string systemLine = "vardo: Broken pipe\r\n";
#endif
      EXPECT_EQ(run.err.rfind(systemLine + "vardo: severe (38): error during write, unit -1, file stdout\r\n", 0),
                0u)
          << run.err;
    }
    EXPECT_EQ(outputsOf(dir), old);
  }
}

}  // namespace
}  // namespace vardo::testing

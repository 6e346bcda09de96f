// The environment settings seen from outside: the built program run in a
// scratch directory.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace vardo {
namespace {

using testing::ProgramOptions;
using testing::ScratchDir;

TEST(ProgramSettings, BadValueIsRefusedBeforeAnythingIsPrintedOrTouched) {
  const char* badSettings[] = {"VARDO_QUIET=yes", "VARDO_BIG_ENDIAN=al", "VARDO_CALL_CHAIN=",
                               "VARDO_REPORT_LOG="};
  for (const char* bad : badSettings) {
    ScratchDir dir;
    testing::writeFile(dir.file("COMNEL.DAT"), "kept as it is\r\n");
    ProgramOptions options;
    options.environment = {bad, "VARDO_REPORT_FILE=reports.txt"};
    if (std::string(bad) != "VARDO_REPORT_LOG=") options.environment.push_back("VARDO_REPORT_LOG=run.log");
    auto result = testing::runProgram(dir.path, options);
    EXPECT_EQ(result.exitCode, 70) << bad;
    EXPECT_EQ(result.out, "") << "no banner before the refusal";
    EXPECT_EQ(result.err.rfind(std::string("vardo: severe (70): invalid value for setting ") + bad + "\n", 0), 0u)
        << result.err;
    EXPECT_EQ(testing::directoryEntries(dir.path), std::vector<std::string>{"COMNEL.DAT"});
    EXPECT_EQ(testing::readFile(dir.file("COMNEL.DAT")), "kept as it is\r\n");
  }
}

}  // namespace
}  // namespace vardo

// Golden results: whole runs whose b.UNF is compared byte for byte with bytes
// computed apart from the program (tests/golden/make_*.py, exact arithmetic).
#include <gtest/gtest.h>

#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

// Each product is added to its sum rounded on its own: a build that fuses
// multiply and add (one rounding) writes other bytes for both equations.
TEST(Golden, RhsRoundsEveryProductBeforeItsAddition) {
  const std::string golden = std::string(VARDO_SOURCE_DIR) + "/tests/golden/";
  ScratchDir dir;
  copyDirectory(golden + "fused_rounding", dir.path);
  ChildResult run = runProgram(dir.path);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string expected = readFile(golden + "fused_rounding_b.UNF");
  ASSERT_EQ(expected.size(), 24u);
  EXPECT_EQ(readFile(dir.file("b.UNF")), expected);
}

}  // namespace
}  // namespace vardo::testing

/*
 * Checks the sum on two numbers: 29 is hexadecimal 1D, and 0xC000001D is 3221225501.
 */
#include "platform/process_end.h"

#include <gtest/gtest.h>

namespace vardo::platform {
namespace {

TEST(FailureExit, StatusIsC0000000PlusTheNumber) {
  EXPECT_EQ(failureExitStatus(29), 3221225501u);
  EXPECT_EQ(failureExitStatus(179), 0xC00000B3u);
}

}  // namespace
}  // namespace vardo::platform

// The tests' main: GoogleTest's own, except in a child started by
// runInChild, which prints nothing of GoogleTest's so that its output is
// the body's alone.
#include <gtest/gtest.h>

#include "tests/support/test_child.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (vardo::testing::isTestChild()) {
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    delete listeners.Release(listeners.default_xml_generator());
    if (RUN_ALL_TESTS() != 0) {}  // the test's own verdict is the parent's to give
    return vardo::testing::endTestChild();
  }
  return RUN_ALL_TESTS();
}

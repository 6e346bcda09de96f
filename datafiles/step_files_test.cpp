#include "datafiles/step_files.h"

#include <gtest/gtest.h>

namespace vardo {
namespace {

TEST(LoadStepNames, SixCharactersFromTheStepAlone) {
  struct NameCase {
    int32_t step;
    const char* name;
  };
  for (NameCase c : {NameCase{1, "1.unf "}, {7, "7.unf "}, {9, "9.unf "}, {10, "10.unf"}, {42, "42.unf"},
                     {99, "99.unf"}, {0, "      "}, {100, "      "}, {-1, "      "}}) {
    EXPECT_EQ(loadStepFileName(c.step), c.name) << c.step;
  }
}

TEST(ElementRecordLength, WrapsAsA32BitCount) {
  EXPECT_EQ(elementRecordLength(3), 80);
  EXPECT_EQ(elementRecordLength(-7), 0);
  EXPECT_LT(elementRecordLength(268435456), 1);
}

}  // namespace
}  // namespace vardo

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

// The field table that the inspector shows lies where the assembly reads:
// elementForce and elementState at the offsets of their accessors, every
// field back to back, the last one ending with the record's fields.
TEST(ElementRecordFields, BackToBackWhereTheAccessorsRead) {
  for (int64_t dofs : {0, 2, 3, 5}) {
    const auto fields = elementRecordFields(dofs);
    ASSERT_EQ(fields.size(), static_cast<size_t>(dofs + 8));
    std::vector<unsigned char> record(static_cast<size_t>(elementRecordBytes(dofs)), 0);
    int64_t next = 0;
    for (const ElementField& field : fields) {
      EXPECT_EQ(field.offset, next) << field.name;
      next += field.kind == ElementFieldKind::real64 ? 8 : 4;
      if (field.name == "elementForce") {
        const double force = -4.5;
        std::memcpy(record.data() + field.offset, &force, 8);
      } else if (field.name == "elementState") {
        const int32_t state = -3;
        std::memcpy(record.data() + field.offset, &state, 4);
      }
    }
    EXPECT_EQ(next, elementRecordBytes(dofs));
    EXPECT_EQ(elementForceAt(record.data(), false, dofs), -4.5);
    EXPECT_EQ(elementStateAt(record.data(), false, dofs), -3);
    EXPECT_EQ(fields.front().name, dofs > 0 ? "direction1" : "elementValue1");
    EXPECT_EQ(fields.back().name, "elementExtra");
  }
}

}  // namespace
}  // namespace vardo

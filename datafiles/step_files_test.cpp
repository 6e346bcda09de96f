#include "datafiles/step_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "datafiles/channel.h"
#include "tests/support/child_process.h"

namespace vardo {
namespace {

using testing::ScratchDir;

template <class T>
void put(std::string& file, size_t offset, T value) {
  std::memcpy(file.data() + offset, &value, sizeof value);
}

// With two degrees of freedom a record is 288 bytes apart from the next and
// carries 72 bytes of fields: direction at 0 and 8, force at 40, state at
// 64, the extra real32 at 68. Element 3's force lies at byte 616.
TEST(ElementRecords, FieldsLieAtTheirOffsets) {
  ScratchDir dir;
  std::string file(3 * 288, '\0');
  const size_t third = 2 * 288;
  put(file, third + 0, 0.6);
  put(file, third + 8, 0.8);
  put(file, third + 16, 1.0);
  put(file, third + 24, 2.0);
  put(file, third + 32, 3.0);
  put(file, 616, 10.0);
  put(file, third + 48, 5.0);
  put(file, third + 56, 6.0);
  put(file, third + 64, int32_t{-1});
  put(file, third + 68, 7.5f);
  testing::writeFile(dir.file("el.unf"), file);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);

  ProblemDescription problem;
  problem.dofPerNode = 2;
  EXPECT_EQ(elementRecordLength(2), 72);
  openElementFile(problem, 2);
  ElementRecord record;
  createTable(record.direction, 2, 1);
  EXPECT_EQ(readElementRecord(2, 3, record), 0);
  EXPECT_EQ(record.direction.data[0], 0.6);
  EXPECT_EQ(record.direction.data[1], 0.8);
  EXPECT_EQ(record.elementValue1, 1.0);
  EXPECT_EQ(record.elementValue2, 2.0);
  EXPECT_EQ(record.elementValue3, 3.0);
  EXPECT_EQ(record.elementForce, 10.0);
  EXPECT_EQ(record.elementValue5, 5.0);
  EXPECT_EQ(record.elementValue6, 6.0);
  EXPECT_EQ(record.elementState, -1);
  EXPECT_EQ(record.elementExtra, 7.5f);
  EXPECT_EQ(readElementRecord(2, 4, record), 36);
  EXPECT_EQ(readElementRecord(2, 0, record), 25);
  closeChannel(2);
  releaseTable(record.direction);
  ASSERT_EQ(chdir(previous), 0);
}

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

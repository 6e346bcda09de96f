#include "driver/assembly.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "datafiles/channel.h"
#include "datafiles/step_files.h"
#include "driver/equation_numbering.h"
#include "tests/support/child_process.h"

namespace vardo {
namespace {

using testing::ScratchDir;

template <class T>
void put(std::string& file, size_t offset, T value) {
  std::memcpy(file.data() + offset, &value, sizeof value);
}

// With two degrees of freedom a record is 288 bytes apart from the next and
// carries 72 bytes of fields: direction at 0 and 8, elementForce at 40,
// elementState at 64. Element 3's force lies at byte 616. Every other field
// holds a value that would show in rhs if it were taken for one of these.
TEST(Assembly, TakesTheFieldsOfEachRecordAtTheirOffsets) {
  ScratchDir dir;
  std::string file(3 * 288, '\0');
  const size_t third = 2 * 288;
  put(file, third + 0, 0.6);
  put(file, third + 8, 0.8);
  put(file, third + 16, 1000.0);
  put(file, third + 24, 2000.0);
  put(file, third + 32, 3000.0);
  put(file, 616, 10.0);
  put(file, third + 48, 5000.0);
  put(file, third + 56, 6000.0);
  put(file, third + 64, int32_t{0});
  put(file, third + 68, 7.5f);
  put(file, third + 72, 9000.0);  // beyond the fields
  // Element 1 is inactive (elementState below 0): its force never counts.
  put(file, 0, 1.0);
  put(file, 8, 1.0);
  put(file, 40, 99.0);
  put(file, 64, int32_t{-1});
  testing::writeFile(dir.file("el.unf"), file);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);

  ProblemDescription problem;
  problem.dofPerNode = 2;
  createTable(problem.nodeCodes, 1, 2);
  createTable(problem.nodeValues, 1, 2);
  deriveEquationNumbering(problem);
  StepTables tables;
  createTable(tables.nodeElements, 1, 2);
  tables.nodeElements.at(1, 1) = 3;  // slot 1 adds the force
  tables.nodeElements.at(1, 2) = 1;
  createTable(tables.nodeLoads, 1, 2);
  tables.nodeLoads.at(1, 1) = 1.0f;
  tables.nodeLoads.at(1, 2) = 2.0f;
  createTable(tables.rhs, 2, 1);
  EXPECT_EQ(elementRecordLength(2), 72);
  openElementFile(problem.dofPerNode, 2);
  assembleRhs(problem, tables, 2);
  closeChannel(2);
  EXPECT_EQ(tables.rhs.data[0], 1.0 - 10.0 * 0.6);
  EXPECT_EQ(tables.rhs.data[1], 2.0 - 10.0 * 0.8);

  releaseTable(tables.nodeElements);
  releaseTable(tables.nodeLoads);
  releaseTable(tables.rhs);
  releaseProblemTables(problem);
  ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
}  // namespace vardo

/*
 * Checks table creation at the size limit, without memory and with negative counts, and the
 * column-by-column indexing. The failing cases run in a child process, so the swapped allocator
 * does not reach the other tests.
 */
#include "datafiles/table.h"

#include <gtest/gtest.h>

#include "platform/process_end.h"
#include "tests/support/child_process.h"

#include <cstddef>
#include <cstdint>

namespace vardo {
namespace {

using testing::seenExitCode;

TEST(TableDeathTest, SizeOf2To32BytesFailsWith179) {
  Table<double> t;
  EXPECT_EXIT(createTable(t, 1 << 16, 1 << 13), ::testing::ExitedWithCode(seenExitCode(platform::failureExitStatus(179))),
              "Cannot allocate array - overflow on array size calculation.");
}

void createWithoutMemory() {
  setTableAllocatorForTesting([](size_t, size_t) -> void* { return nullptr; });
  Table<double> t;
  // 65,536 x 8,191 values of 8 bytes stay 524,288 bytes under 2^32, so the size check passes and
  // the allocator is reached.
  createTable(t, 1 << 16, (1 << 13) - 1);
}

TEST(TableDeathTest, MemoryThatCannotBeHadFailsWith41) {
  EXPECT_EXIT(createWithoutMemory(), ::testing::ExitedWithCode(seenExitCode(platform::failureExitStatus(41))), "insufficient virtual memory");
}

TEST(Table, NegativeCountsMakeAnEmptyZeroedTable) {
  Table<int32_t> t;
  createTable(t, -5, 3);
  EXPECT_EQ(t.size(), 0);
  createTable(t, 4, 3);
  for (int64_t i = 0; i < t.size(); ++i) EXPECT_EQ(t.data[i], 0);
  t.at(4, 3) = 9;
  // (3 - 1) x 4 + (4 - 1) = 11, the last of the 12 values.
  EXPECT_EQ(t.data[11], 9);
  releaseTable(t);
}

}  // namespace
}  // namespace vardo

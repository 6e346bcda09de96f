/*
 * Gets the zeroed memory behind a table: checks the size, calls a replaceable allocator, and has
 * the pages of a table that will be written whole prepared at once.
 */
#include "datafiles/table.h"

#include "platform/large_memory.h"
#include "textio/failure.h"

namespace vardo {
namespace {
TableAllocator tableAllocator = &std::calloc;
}  // namespace

void setTableAllocatorForTesting(TableAllocator allocator) {
  tableAllocator = allocator != nullptr ? allocator : &std::calloc;
}

void* allocateTableMemory(int64_t rows, int64_t columns, size_t valueBytes, TableFill fill) {
  if (rows <= 0 || columns <= 0) return nullptr;
  // Taken in 128 bits, since 2^32 x 2^32 values would wrap to 0 in 64 bits and pass the limit.
  unsigned __int128 bytes = static_cast<unsigned __int128>(rows) *
                            static_cast<unsigned __int128>(columns) * valueBytes;
  if (bytes >= kTableByteLimit) failRun(kArraySizeOverflow);
  void* memory = tableAllocator(static_cast<size_t>(rows) * static_cast<size_t>(columns), valueBytes);
  if (memory == nullptr) failRun(kInsufficientMemory);
  if (fill == TableFill::whole) platform::prepareLargeMemory(memory, static_cast<size_t>(bytes));
  return memory;
}

}  // namespace vardo

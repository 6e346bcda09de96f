/*
 * Allocates large buffers and prepares their pages before first use. Requests of 2 MiB or more are
 * aligned and rounded up to whole huge pages; smaller ones come from malloc. Both then pass
 * through the same preparation, which advises the system on the pages wholly inside the range.
 */
#include "datafiles/large_memory.h"

#include "datafiles/system_calls.h"

namespace vardo {
namespace {

constexpr size_t kPageBytes = 4096;
constexpr size_t kHugePageBytes = size_t{2} << 20;

// Smaller memory is left to the page faults.
constexpr size_t kPrepareFrom = size_t{256} << 10;

// For 4096, 5000 rounds up to 8192 and down to 4096.
uintptr_t roundUp(uintptr_t value, size_t to) { return (value + to - 1) / to * to; }
uintptr_t roundDown(uintptr_t value, size_t to) { return value / to * to; }

}  // namespace

void* allocateLargeMemory(size_t bytes) {
  if (bytes < kHugePageBytes) {
    // Zero bytes become one, so that nullptr means only failure.
    void* memory = std::malloc(bytes > 0 ? bytes : 1);
    if (memory != nullptr) prepareLargeMemory(memory, bytes);
    return memory;
  }
  const size_t rounded = roundUp(bytes, kHugePageBytes);
  void* memory = std::aligned_alloc(kHugePageBytes, rounded);
  if (memory != nullptr) prepareLargeMemory(memory, rounded);
  return memory;
}

void prepareLargeMemory(void* memory, size_t bytes) {
  if (bytes < kPrepareFrom) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t hugeFirst = roundUp(start, kHugePageBytes);
  const uintptr_t hugeEnd = roundDown(start + bytes, kHugePageBytes);
  // Huge pages are asked for before populating, because populating settles which pages back the
  // range.
  if (hugeEnd > hugeFirst) {
    sys::adviseMemory(reinterpret_cast<void*>(hugeFirst), hugeEnd - hugeFirst, sys::MemoryAdvice::hugePages);
  }
  const uintptr_t first = roundUp(start, kPageBytes);
  const uintptr_t end = roundDown(start + bytes, kPageBytes);
  if (end > first) {
    sys::adviseMemory(reinterpret_cast<void*>(first), end - first, sys::MemoryAdvice::populate);
  }
}

}  // namespace vardo

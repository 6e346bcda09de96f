#include "datafiles/large_memory.h"

#include <cstdint>

#include "datafiles/system_calls.h"

namespace vardo {
namespace {

constexpr size_t kHugePageBytes = size_t{2} << 20;

// Smaller buffers keep the ordinary pages.
constexpr size_t kHugePagesFrom = 2 * kHugePageBytes;

}  // namespace

void* allocateLargeMemory(size_t bytes) {
  if (bytes < kHugePagesFrom) return std::malloc(bytes > 0 ? bytes : 1);
  const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* memory = std::aligned_alloc(kHugePageBytes, rounded);
  if (memory != nullptr) sys::adviseHugePages(memory, rounded);
  return memory;
}

void adviseHugePages(void* memory, size_t bytes) {
  if (bytes < kHugePagesFrom) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t first = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const uintptr_t end = (start + bytes) / kHugePageBytes * kHugePageBytes;
  if (end > first) sys::adviseHugePages(reinterpret_cast<void*>(first), end - first);
}

}  // namespace vardo

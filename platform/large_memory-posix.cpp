#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system_calls.h"

namespace vardo::platform {
namespace {

constexpr size_t kPageBytes = 4096;

// Smaller memory is left to the page faults.
constexpr size_t kPrepareFrom = size_t{256} << 10;

uintptr_t roundUp(uintptr_t value, size_t to) { return (value + to - 1) / to * to; }
uintptr_t roundDown(uintptr_t value, size_t to) { return value / to * to; }

// Advice on a page-aligned range: a refusal changes nothing but the page
// faults, so it is not reported.
void adviseMemory(uintptr_t first, uintptr_t end, int advice) {
  if (plannedRefusal(SystemCall::memoryAdvice)) return;
  while (::madvise(reinterpret_cast<void*>(first), end - first, advice) != 0 && errno == EINTR) {
  }
}

}  // namespace

void* allocateLargeMemory(size_t bytes) {
  void* memory = std::malloc(bytes > 0 ? bytes : 1);
  if (memory != nullptr) prepareLargeMemory(memory, bytes);
  return memory;
}

void freeLargeMemory(void* memory) { std::free(memory); }

void prepareLargeMemory(void* memory, size_t bytes) {
  if (bytes < kPrepareFrom) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t first = roundUp(start, kPageBytes);
  const uintptr_t end = roundDown(start + bytes, kPageBytes);
  if (end > first) adviseMemory(first, end, MADV_POPULATE_WRITE);
}

}  // namespace vardo::platform

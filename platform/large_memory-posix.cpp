#include "platform/large_memory.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/helper_threads.h"
#include "platform/system_calls.h"

namespace vardo::platform {
namespace {

constexpr size_t kPageBytes = 4096;

// Smaller memory is left to the page faults.
constexpr size_t kPrepareFrom = size_t{256} << 10;

uintptr_t roundUp(uintptr_t value, size_t to) { return (value + to - 1) / to * to; }
uintptr_t roundDown(uintptr_t value, size_t to) { return value / to * to; }

// From this size the pages are put in place by two threads, each taking
// half: the system clears and maps them about a third faster so.
constexpr size_t kTwoThreadsFrom = size_t{8} << 20;

void advise(uintptr_t first, uintptr_t end, int advice) {
  while (::madvise(reinterpret_cast<void*>(first), end - first, advice) != 0 && errno == EINTR) {
  }
}

// Advice on a page-aligned range: a refusal changes nothing but the page
// faults, so it is not reported.
void adviseMemory(uintptr_t first, uintptr_t end, int advice) {
  if (plannedRefusal(SystemCall::memoryAdvice)) return;
  if (end - first >= kTwoThreadsFrom && std::thread::hardware_concurrency() > 1) {
    const uintptr_t middle = roundDown(first + (end - first) / 2, kPageBytes);
    try {
      std::thread upper = startHelperThread([=] { advise(middle, end, advice); });
      advise(first, middle, advice);
      upper.join();
      return;
    } catch (const std::system_error&) {
      // No second thread: all of it here.
    }
  }
  advise(first, end, advice);
}

}  // namespace

void giveLargeMemoryBackWhenFreed() {
#if defined(M_MMAP_THRESHOLD)
  // A fixed threshold: the allocator's own one rises to the size of each
  // mapped buffer freed, and every smaller buffer is then taken from its
  // heap, whose freed pages it keeps.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kPrepareFrom));
#endif
}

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

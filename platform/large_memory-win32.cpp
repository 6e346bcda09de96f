#include "platform/large_memory.h"

#include <windows.h>

namespace vardo::platform {

// Large memory comes from VirtualAlloc below, which gives it back at once.
void giveLargeMemoryBackWhenFreed() {}

// Fresh pages from the system; large pages would need a privilege that a
// user's account does not hold, so the system's own page size is used.
void* allocateLargeMemory(size_t bytes) {
  if (bytes == 0) bytes = 1;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freeLargeMemory(void* memory) {
  if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

// No call of the system puts anonymous pages in place ahead of use.
void prepareLargeMemory(void*, size_t) {}

}  // namespace vardo::platform

// Memory for the large buffers of a run (a text file read whole, the table
// of element records): left uninitialised, since it is written before it is
// read, and given huge pages where the system allows, so that its first
// touch costs one page fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace vardo {

struct LargeMemoryFree {
  void operator()(void* memory) const { std::free(memory); }
};
template <class T>
using LargeArray = std::unique_ptr<T[], LargeMemoryFree>;

// count values of T, or nullptr when the memory cannot be had.
void* allocateLargeMemory(size_t bytes);
template <class T>
LargeArray<T> allocateLargeArray(size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return LargeArray<T>();
  return LargeArray<T>(static_cast<T*>(allocateLargeMemory(count * sizeof(T))));
}

// Asks for huge pages on the whole 2 MiB pages inside a range that is about
// to be touched for the first time (a table from calloc, say).
void adviseHugePages(void* memory, size_t bytes);

}  // namespace vardo

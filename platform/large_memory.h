// Memory for the large buffers and tables of a run (a text file read whole,
// the table of element records, the tables of the description and the
// step). On the machines this program runs on, a page fault is expensive
// and the first touch of every page of fresh memory takes one. Such memory
// therefore has its pages put in place by one call before it is written.
// It is not given huge pages: on inputs just written, or with free memory
// short, the system clears and finds them at a fraction of the speed of
// small pages (measured; see bench/README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vardo::platform {

// Called once at the start of a run: memory of 256 KiB and more is then
// taken from the system and given back to it when freed. (An allocator may
// otherwise keep freed buffers of a size it has seen freed before, and a
// run that frees many such buffers keeps their pages to its end.)
void giveLargeMemoryBackWhenFreed();

// Memory left uninitialised (it is written before it is read), prepared as
// above; nullptr when it cannot be had. Freed with freeLargeMemory.
void* allocateLargeMemory(size_t bytes);
void freeLargeMemory(void* memory);

// Prepares memory that is about to be touched for the first time (a table
// from calloc, say); contents stay as they are. Advice only: where the
// system refuses, nothing changes but the page faults.
void prepareLargeMemory(void* memory, size_t bytes);

struct LargeMemoryFree {
  void operator()(void* memory) const { freeLargeMemory(memory); }
};
template <class T>
using LargeArray = std::unique_ptr<T[], LargeMemoryFree>;

template <class T>
LargeArray<T> allocateLargeArray(size_t count) {
  if (count > SIZE_MAX / sizeof(T)) return LargeArray<T>();
  return LargeArray<T>(static_cast<T*>(allocateLargeMemory(count * sizeof(T))));
}

}  // namespace vardo::platform

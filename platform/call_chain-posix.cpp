#include "platform/call_chain.h"
#include "platform/routine_names.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>

namespace vardo::platform {
namespace {

std::string baseName(const char* path) {
  if (path == nullptr) return {};
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? std::string(slash + 1) : std::string(path);
}

}  // namespace

// Never inlined, so that the chain can start where the walk returns to.
[[gnu::noinline]] std::vector<CallFrame> activeCallFrames(int most) {
  std::vector<CallFrame> frames;
  if (most <= 0) return frames;
  // Room for the walk's own frame and what a checking build puts before it.
  constexpr int kOwnFrames = 4;
  std::vector<void*> addresses(static_cast<size_t>(most) + kOwnFrames);
  const int count = backtrace(addresses.data(), most + kOwnFrames);
  void* const caller = __builtin_return_address(0);
  int first = count > 0 ? 1 : 0;
  for (int i = 0; i < count && i < kOwnFrames; ++i) {
    if (addresses[i] == caller) {
      first = i;
      break;
    }
  }
  for (int i = first; i < count && i < first + most; ++i) {
    auto pc = reinterpret_cast<uintptr_t>(addresses[i]);
    CallFrame frame;
    frame.address = pc;
    Dl_info info{};
    if (dladdr(addresses[i], &info) != 0) {
      frame.image = baseName(info.dli_fname);
      frame.routine = bareRoutineName(info.dli_sname);
      // Position-independent images load anywhere: the offset into the
      // image is the address that stays the same from run to run.
      if (info.dli_fbase != nullptr) frame.address = pc - reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace vardo::platform

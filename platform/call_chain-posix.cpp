#include "platform/call_chain.h"

#include <cxxabi.h>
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

// The routine's name without its scope and argument list, so that it fits
// the listing's column.
std::string routineName(const char* symbol) {
  if (symbol == nullptr) return {};
  int status = 0;
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : symbol;
  std::free(demangled);
  size_t paren = name.find('(');
  if (paren != std::string::npos && paren > 0) name.resize(paren);
  size_t tag = name.find("[abi:");
  if (tag != std::string::npos) name.resize(tag);
  size_t scope = name.rfind("::");
  if (scope != std::string::npos) name = name.substr(scope + 2);
  return name;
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
      frame.routine = routineName(info.dli_sname);
      // Position-independent images load anywhere: the offset into the
      // image is the address that stays the same from run to run.
      if (info.dli_fbase != nullptr) frame.address = pc - reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace vardo::platform

#include "platform/process_end.h"

#include <cstdlib>

namespace vardo::platform {

// The parent sees the low eight bits of the status: the number itself.
uint32_t failureExitStatus(int32_t number) {
  return 0xC0000000u + static_cast<uint32_t>(number);
}

void endProcess(uint32_t status) { std::_Exit(static_cast<int>(status)); }

}  // namespace vardo::platform

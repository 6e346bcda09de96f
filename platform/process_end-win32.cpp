#include "platform/process_end.h"

#include <windows.h>

namespace vardo::platform {

uint32_t failureExitStatus(int32_t number) { return 0xC0000000u + static_cast<uint32_t>(number); }

[[noreturn]] void endProcess(uint32_t status) {
  // At once: no static destructors, no library clean-up that could write.
  TerminateProcess(GetCurrentProcess(), status);
  ExitProcess(status);  // not reached: the process ends inside the call above
}

}  // namespace vardo::platform

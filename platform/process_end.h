// The end of the process, at once: no destructors, no buffered streams.
#pragma once

#include <cstdint>

namespace vardo::platform {

// The exit status of a failure: C0000000 hexadecimal plus the number. A
// system that keeps the low eight bits of a status leaves the number itself.
uint32_t failureExitStatus(int32_t number);

[[noreturn]] void endProcess(uint32_t status);

}  // namespace vardo::platform

// Test support: what the channel tests do to files and processes that each
// system does its own way (file_handles-<system>.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/system_error.h"

namespace vardo::testing {

// Holds the file open for writing the way another program writing it
// would (POSIX: an exclusive flock; Windows: a handle with write access),
// so that a channel's open of it is refused. Zero when that failed.
intptr_t holdForWriting(const std::string& path);
void releaseHold(intptr_t hold);

// The kind of error a channel's open meets on a file held so.
platform::ErrorKind heldFileRefusal();

// Gives the file a second name (a hard link).
bool addSecondName(const std::string& path, const std::string& secondName);

// Ends this process at once, with no cleanup of any kind: SIGKILL on
// POSIX, TerminateProcess on Windows (exit status kKilledStatus).
[[noreturn]] void killThisProcess();
inline constexpr uint32_t kKilledStatus = 0xDEAD;

}  // namespace vardo::testing

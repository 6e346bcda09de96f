// Test support: what the channel tests do to files and processes that each
// system does its own way (file_handles-<system>.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/system_error.h"

namespace vardo::testing {

// Holds the file open for writing the way another program writing it
// would (POSIX: an exclusive flock; Windows: a handle with write access),
// so that a channel's open of it is refused. Zero when that failed.
intptr_t holdForWriting(const std::string& path);
void releaseHold(intptr_t hold);

// The kind of error a channel's open meets on a file held so.
platform::ErrorKind heldFileRefusal();

// Cuts the file that an open channel of this process holds, named as the
// channel's reports name it, to `bytes`: what a run meets when its input
// becomes shorter after the open. False when no open channel holds it or
// the cut failed. POSIX: by its name, as another program would, since the
// channel's shared lock holds off only other runs. Windows: through the
// channel's own handle, which has write access, since the channel shares
// the file for reading only and no other program can open it to cut it.
bool cutFileHeldByAChannel(const std::string& path, int64_t bytes);

// For the system's part (file_handles-<system>.cpp): the handle of the
// open channel that holds the file under that name, none when no channel
// does.
platform::FileHandle channelHandleOf(const std::string& path);

// Sets the last write time of a file or directory to one long past (the
// first second of 1971), so that any change of it shows. False when that
// failed.
bool setOldWriteTime(const std::string& path);
inline constexpr int64_t kOldWriteTimeSeconds = 365 * 24 * 3600;  // since 1970

// Gives the file a second name (a hard link).
bool addSecondName(const std::string& path, const std::string& secondName);

// Ends this process at once, with no cleanup of any kind: SIGKILL on
// POSIX, TerminateProcess on Windows (exit status kKilledStatus).
[[noreturn]] void killThisProcess();
inline constexpr uint32_t kKilledStatus = 0xDEAD;

}  // namespace vardo::testing

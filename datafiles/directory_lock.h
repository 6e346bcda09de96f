// One run at a time in a directory.
#pragma once

#include <cstdint>
#include <string_view>

namespace vardo {

// Takes an exclusive advisory lock on the working directory, held to the end
// of the process, so that two runs in one directory cannot both rewrite its
// files (the last rename would win and one update would be lost). No lock
// file is made. When another run holds the lock, the run ends at once with
// failure 30 on the channel and file given (the first file the run would
// open), after the system line "another run is using this directory", and
// touches nothing. A directory that cannot be opened for the lock (no read
// permission on it) or a file system without locks: the run goes on
// without the lock.
void lockWorkingDirectory(int32_t channel, std::string_view fileName);

}  // namespace vardo

// An advisory lock on the working directory, held to the end of the
// process: it binds runs of this program, not other programs. No lock file
// is made.
#pragma once

#include "platform/files.h"

namespace vardo::platform {

enum class LockOutcome {
  locked,       // held from now on
  heldByOther,  // another process holds it
  unavailable,  // the directory cannot be locked (not readable, no locks)
};
// `lock` holds it while open (to the end of the process); a handle that
// is open already means this process holds it.
LockOutcome lockWorkingDirectory(FileHandle& lock);

// Whether another process holds the lock now: tried and let go at once
// (call only where this process does not hold it).
bool workingDirectoryLockedByOther();

}  // namespace vardo::platform

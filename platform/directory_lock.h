// An advisory lock on the working directory, held to the end of the
// process: it binds runs of this program, not other programs. No lock file
// is made.
#pragma once

namespace vardo::platform {

enum class LockOutcome {
  locked,       // held from now on
  heldByOther,  // another process holds it
  unavailable,  // the directory cannot be locked (not readable, no locks)
};
LockOutcome lockWorkingDirectory();

// Whether another process holds the lock now: tried and let go at once.
bool workingDirectoryLockedByOther();

}  // namespace vardo::platform

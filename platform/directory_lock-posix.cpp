/*
 * Tries for an exclusive flock on the current directory without waiting; the lock lasts while the
 * descriptor stays open, so success leaves it in the caller's handle.
 */
#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/seamed_calls-posix.h"

namespace vardo::platform {

LockOutcome lockWorkingDirectory(FileHandle& lock) {
  if (isOpen(lock)) return LockOutcome::locked;
  int fd = -1;
  if (posix::openDirectoryAt(AT_FDCWD, ".", true, fd)) return LockOutcome::unavailable;
  SystemError error = posix::flock(fd, LOCK_EX | LOCK_NB);
  if (!error) {
    lock.value = fd;
    return LockOutcome::locked;
  }
  posix::close(fd);
  return error.code == EWOULDBLOCK ? LockOutcome::heldByOther : LockOutcome::unavailable;
}

bool workingDirectoryLockedByOther() {
  int fd = -1;
  if (posix::openDirectoryAt(AT_FDCWD, ".", true, fd)) return false;
  // A separate open conflicts even within one process, so its own lock would also count as held
  // here.
  bool held = posix::flock(fd, LOCK_EX | LOCK_NB).code == EWOULDBLOCK;
  posix::close(fd);  // closing lets go of a lock taken here
  return held;
}

}  // namespace vardo::platform

/*
 * Wraps system calls on descriptors, and on names relative to a directory, so that a failure comes
 * back as a SystemError and success as an empty one. Each wrapper first asks plannedRefusal about
 * its kind of call and hands back a refusal without reaching the system. Opening, locking and
 * syncing go through retried; the rest are made once, except where a loop fits a buffer to a
 * result of unknown size. Results travel through the reference parameters.
 */
#include "platform/seamed_calls-posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_calls.h"

namespace vardo::platform::posix {
namespace {

// The result of a call that returns -1 with errno on failure.
template <typename Call>
SystemError retried(Call call) {
  for (;;) {
    // Not == 0: an open returns its descriptor here, while flock and fsync return 0.
    if (call() >= 0) return {};
    if (errno != EINTR) return lastSystemError();
  }
}

}  // namespace

SystemError open(const char* path, int flags, mode_t mode, int& fd) {
  // Set ahead of the refusal check, so the caller finds -1 after a planned refusal as well.
  fd = -1;
  if (SystemError refusal = plannedRefusal(SystemCall::open)) return refusal;
  return retried([&] { return fd = ::open(path, flags | O_CLOEXEC, mode); });
}

SystemError close(int fd) {
  if (SystemError refusal = plannedRefusal(SystemCall::close)) return refusal;
  // Never retried: the descriptor is gone either way.
  return ::close(fd) == 0 ? SystemError{} : lastSystemError();
}

SystemError fstat(int fd, struct stat* info) {
  if (SystemError refusal = plannedRefusal(SystemCall::fileInfo)) return refusal;
  return ::fstat(fd, info) == 0 ? SystemError{} : lastSystemError();
}

SystemError flock(int fd, int operation) {
  if (SystemError refusal = plannedRefusal(SystemCall::lock)) return refusal;
  // Without LOCK_NB in the operation this can wait, and a signal that breaks the wait starts it
  // again; with it, a lock held elsewhere comes back at once as an error.
  return retried([&] { return ::flock(fd, operation); });
}

SystemError fsync(int fd) {
  if (SystemError refusal = plannedRefusal(SystemCall::flushToDisk)) return refusal;
  return retried([&] { return ::fsync(fd); });
}

SystemError fchmod(int fd, mode_t mode) {
  if (SystemError refusal = plannedRefusal(SystemCall::setPermissions)) return refusal;
  return ::fchmod(fd, mode) == 0 ? SystemError{} : lastSystemError();
}

SystemError fchown(int fd, uid_t owner, gid_t group) {
  if (SystemError refusal = plannedRefusal(SystemCall::setOwner)) return refusal;
  // The system may clear the set-user-ID and set-group-ID bits here, so a mode that holds them has
  // to be set after the owner.
  return ::fchown(fd, owner, group) == 0 ? SystemError{} : lastSystemError();
}

SystemError openAt(int directoryFd, const char* name, int flags, mode_t mode, int& fd) {
  fd = -1;
  if (SystemError refusal = plannedRefusal(SystemCall::open)) return refusal;
  return retried([&] { return fd = ::openat(directoryFd, name, flags | O_CLOEXEC, mode); });
}

SystemError openDirectoryAt(int directoryFd, const char* name, bool forReading, int& fd) {
  fd = -1;
  if (SystemError refusal = plannedRefusal(SystemCall::directory)) return refusal;
  // O_DIRECTORY makes the open fail when the name is not a directory. No mode is passed below, as
  // these flags never create anything.
  int flags = (forReading ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC;
  return retried([&] { return fd = ::openat(directoryFd, name, flags); });
}

SystemError lstatAt(int directoryFd, const char* name, struct stat* info) {
  if (SystemError refusal = plannedRefusal(SystemCall::linkInfo)) return refusal;
  return ::fstatat(directoryFd, name, info, AT_SYMLINK_NOFOLLOW) == 0 ? SystemError{}
                                                                      : lastSystemError();
}

SystemError readLinkAt(int directoryFd, const char* name, std::string& target) {
  if (SystemError refusal = plannedRefusal(SystemCall::readLink)) return refusal;
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(directoryFd, name, buffer.data(), buffer.size());
    if (n < 0) return lastSystemError();
    // The call cuts a long target silently and adds no null, so only a result shorter than the
    // buffer is known to be whole: 255 bytes are accepted at once, while exactly 256 go round
    // again with 512.
    if (static_cast<size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(n));
      return {};
    }
    buffer.resize(buffer.size() * 2);  // may have been cut: try a larger buffer
  }
}

SystemError renameAt(int directoryFd, const char* from, const char* to) {
  if (SystemError refusal = plannedRefusal(SystemCall::replace)) return refusal;
  // One descriptor serves both names, so the file stays in its directory; an existing file under
  // the new name is replaced in one step.
  return ::renameat(directoryFd, from, directoryFd, to) == 0 ? SystemError{} : lastSystemError();
}

SystemError unlinkAt(int directoryFd, const char* name) {
  if (SystemError refusal = plannedRefusal(SystemCall::remove)) return refusal;
  // With flags 0 a directory is refused, and a symbolic link is removed itself, not its target.
  return ::unlinkat(directoryFd, name, 0) == 0 ? SystemError{} : lastSystemError();
}

SystemError listAttributes(int fd, std::string& namesWithNulls) {
  namesWithNulls.clear();
  if (SystemError refusal = plannedRefusal(SystemCall::attributes)) return refusal;
  for (;;) {
    // A null buffer of size 0 asks only for the space needed.
    ssize_t bytes = ::flistxattr(fd, nullptr, 0);
    if (bytes < 0 && (errno == ENOTSUP || errno == ENOSYS)) return {};  // none on this file system
    if (bytes < 0) return lastSystemError();
    namesWithNulls.resize(static_cast<size_t>(bytes));
    ssize_t got = ::flistxattr(fd, namesWithNulls.data(), namesWithNulls.size());
    if (got >= 0) {
      // The list may have shrunk between the two calls, so the string is cut to what was really
      // read.
      namesWithNulls.resize(static_cast<size_t>(got));
      return {};
    }
    if (errno != ERANGE) return lastSystemError();  // ERANGE: grew meanwhile, ask again
  }
}

SystemError getAttribute(int fd, const char* name, std::string& value) {
  value.clear();
  if (SystemError refusal = plannedRefusal(SystemCall::attributes)) return refusal;
  for (;;) {
    ssize_t bytes = ::fgetxattr(fd, name, nullptr, 0);
    // Unlike in listAttributes, a file system without attributes is an error here, as is a missing
    // name.
    if (bytes < 0) return lastSystemError();
    value.resize(static_cast<size_t>(bytes));
    ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return {};
    }
    // The value grew after its size was asked: measure it again.
    if (errno != ERANGE) return lastSystemError();
  }
}

SystemError setAttribute(int fd, const char* name, const std::string& value) {
  if (SystemError refusal = plannedRefusal(SystemCall::attributes)) return refusal;
  // Flags 0 creates the attribute or replaces its value, whichever applies.
  return ::fsetxattr(fd, name, value.data(), value.size(), 0) == 0 ? SystemError{} : lastSystemError();
}

SystemError removeAttribute(int fd, const char* name) {
  if (SystemError refusal = plannedRefusal(SystemCall::attributes)) return refusal;
  return ::fremovexattr(fd, name) == 0 ? SystemError{} : lastSystemError();
}

}  // namespace vardo::platform::posix

// Every system call of the channel layer goes through these wrappers, so
// that a test can make a chosen call fail with a chosen errno (a full disk
// at the third write, a refused rename) or hold it up.
//
// The wrappers retry calls interrupted by a signal (EINTR); each returns what
// the system call returns and leaves the error in errno.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vardo {

enum class SystemCall {
  any,  // matches every kind, for "the Nth call of the layer"
  open,
  close,
  read,
  write,
  fsync,
  rename,
  unlink,
  fstat,
  flock,
  chmod,
  chown,
  getcwd,
  fcntl,
  signal,
  directory,  // a descriptor of a directory
  lstat,
  readlink,
  truncate,
  madvise,
};

namespace sys {
int open(const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* data, size_t bytes);
ssize_t pread(int fd, void* data, size_t bytes, off_t offset);
ssize_t write(int fd, const void* data, size_t bytes);
ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset);
ssize_t writev(int fd, const iovec* pieces, int count);
ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset);
int fsync(int fd);
int fstat(int fd, struct stat* info);
int flock(int fd, int operation);
// Advice on a page-aligned range of the process's memory: back it with huge
// pages, or put its pages in place now, writable, in one call. A refusal
// changes nothing but the page faults.
enum class MemoryAdvice { hugePages, populate };
int adviseMemory(void* address, size_t bytes, MemoryAdvice advice);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
// The current directory; false (errno set) when it cannot be had.
bool currentDirectory(std::string& path);
// Files named relative to a directory descriptor (AT_FDCWD: the current
// directory), so that no full path is ever handed to the system.
int openAt(int directoryFd, const char* name, int flags, mode_t mode = 0);
// A descriptor of the directory for naming files in it (O_PATH: needs no
// read permission), or with `forReading` one that can be synced and locked.
int openDirectoryAt(int directoryFd, const char* name, bool forReading);
int lstatAt(int directoryFd, const char* name, struct stat* info);
// The target of a symbolic link; false (errno set) on failure.
bool readLinkAt(int directoryFd, const char* name, std::string& target);
int renameAt(int directoryFd, const char* from, const char* to);
int unlinkAt(int directoryFd, const char* name);
int ftruncate(int fd, off_t bytes);
// Whether the descriptor is open (fcntl F_GETFD).
bool descriptorIsOpen(int fd);
// Sets the signal's disposition to ignored; 0 or -1 with errno.
int ignoreSignal(int signalNumber);
}  // namespace sys

// ---- Test seam -------------------------------------------------------------

// Called before every wrapped call with its kind; a nonzero result makes the
// call fail with that errno without reaching the system. A hook may also
// block, to hold the caller inside a channel operation.
using SystemCallHook = std::function<int(SystemCall)>;
void setSystemCallHookForTesting(SystemCallHook hook);

// Makes the nth call (1 = the next one) of the kind fail with the error;
// with `andLater` every later call of the kind fails as well.
void failSystemCallForTesting(SystemCall kind, int64_t nth, int error, bool andLater = false);
void clearSystemCallFailuresForTesting();
// Calls of the kind made since the last clear.
int64_t systemCallCountForTesting(SystemCall kind);

}  // namespace vardo

/*
 * Puts a counting and failure check in front of the system calls. A wrapper first asks refused(),
 * which counts the call and consults the hook and then the planned failure, both held in one
 * file-wide state; only if neither refuses does the call reach the system. Calls that may be
 * interrupted run through a retry loop, and the functions at the end of the file set, clear and
 * read the shared state.
 */
#include "datafiles/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vardo {
namespace {

// Sizes the counter array, so madvise has to stay the last enumerator: a kind added after it would
// index past the end.
constexpr int kKinds = static_cast<int>(SystemCall::madvise) + 1;

// Test-only state: nothing here is set in a normal run.
struct PlannedFailures {
  SystemCallHook hook;
  std::atomic<int64_t> counts[kKinds] = {};
  SystemCall kind = SystemCall::any;
  int64_t failAt = 0;  // count of the kind at which to fail; 0 = none
  int error = 0;
  bool andLater = false;
};
PlannedFailures planned;

// Counts the call and tells whether it is to fail; errno is set if so.
bool refused(SystemCall kind) {
  // A call counts twice, under its own kind and under any, so that a plan for any can pick the Nth
  // call of the whole layer. The counts rise before the hook runs, so refused calls are counted
  // too.
  planned.counts[static_cast<int>(SystemCall::any)]++;
  planned.counts[static_cast<int>(kind)]++;
  if (planned.hook) {
    if (int error = planned.hook(kind); error != 0) {
      errno = error;
      return true;
    }
  }
  if (planned.failAt > 0 && (planned.kind == kind || planned.kind == SystemCall::any)) {
    // The count already includes this call: with failAt 8, the call that raises it to 8 fails, and
    // with andLater so do the 9th and those after it.
    int64_t count = planned.counts[static_cast<int>(planned.kind)].load();
    if (count == planned.failAt || (planned.andLater && count > planned.failAt)) {
      errno = planned.error;
      return true;
    }
  }
  return false;
}

// Repeats the call while it fails with EINTR. The refusal check sits outside this loop, so a
// retried call counts once and an injected EINTR goes straight back to the caller.
template <typename Call>
auto retryInterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

namespace sys {

int open(const char* path, int flags, mode_t mode) {
  if (refused(SystemCall::open)) return -1;
  // O_CLOEXEC keeps the descriptor from passing to a program started by exec.
  return retryInterrupted([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

int close(int fd) {
  if (refused(SystemCall::close)) return -1;
  return ::close(fd);  // never retried: the descriptor is gone either way
}

ssize_t read(int fd, void* data, size_t bytes) {
  if (refused(SystemCall::read)) return -1;
  return retryInterrupted([&] { return ::read(fd, data, bytes); });
}

ssize_t pread(int fd, void* data, size_t bytes, off_t offset) {
  if (refused(SystemCall::read)) return -1;
  return retryInterrupted([&] { return ::pread(fd, data, bytes, offset); });
}

ssize_t write(int fd, const void* data, size_t bytes) {
  if (refused(SystemCall::write)) return -1;
  return retryInterrupted([&] { return ::write(fd, data, bytes); });
}

ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset) {
  if (refused(SystemCall::write)) return -1;
  return retryInterrupted([&] { return ::pwrite(fd, data, bytes, offset); });
}

ssize_t writev(int fd, const iovec* pieces, int count) {
  if (refused(SystemCall::write)) return -1;
  return retryInterrupted([&] { return ::writev(fd, pieces, count); });
}

ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) {
  if (refused(SystemCall::write)) return -1;
  return retryInterrupted([&] { return ::pwritev(fd, pieces, count, offset); });
}

int fsync(int fd) {
  if (refused(SystemCall::fsync)) return -1;
  return retryInterrupted([&] { return ::fsync(fd); });
}

int fstat(int fd, struct stat* info) {
  if (refused(SystemCall::fstat)) return -1;
  return ::fstat(fd, info);
}

int flock(int fd, int operation) {
  if (refused(SystemCall::flock)) return -1;
  return retryInterrupted([&] { return ::flock(fd, operation); });
}

int adviseMemory(void* address, size_t bytes, MemoryAdvice advice) {
  if (refused(SystemCall::madvise)) return -1;
  const int kind = advice == MemoryAdvice::hugePages ? MADV_HUGEPAGE : MADV_POPULATE_WRITE;
  return retryInterrupted([&] { return ::madvise(address, bytes, kind); });
}

int fchmod(int fd, mode_t mode) {
  if (refused(SystemCall::chmod)) return -1;
  return ::fchmod(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (refused(SystemCall::chown)) return -1;
  return ::fchown(fd, owner, group);
}

bool currentDirectory(std::string& path) {
  if (refused(SystemCall::getcwd)) return false;
  // With a null buffer and size 0, getcwd allocates a string as long as the path needs, which is
  // freed below once copied.
  char* here = ::getcwd(nullptr, 0);
  if (here == nullptr) return false;
  path = here;
  std::free(here);
  return true;
}

int openAt(int directoryFd, const char* name, int flags, mode_t mode) {
  if (refused(SystemCall::open)) return -1;
  return retryInterrupted([&] { return ::openat(directoryFd, name, flags | O_CLOEXEC, mode); });
}

int openDirectoryAt(int directoryFd, const char* name, bool forReading) {
  // Counted as directory rather than open, so a failure planned for opening files leaves this call
  // alone.
  if (refused(SystemCall::directory)) return -1;
  int flags = (forReading ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC;
  return retryInterrupted([&] { return ::openat(directoryFd, name, flags); });
}

int lstatAt(int directoryFd, const char* name, struct stat* info) {
  if (refused(SystemCall::lstat)) return -1;
  return ::fstatat(directoryFd, name, info, AT_SYMLINK_NOFOLLOW);
}

bool readLinkAt(int directoryFd, const char* name, std::string& target) {
  if (refused(SystemCall::readlink)) return false;
  std::string buffer(256, '\0');
  for (;;) {
    // readlinkat adds no terminator and cuts a long target without an error, so only a result
    // shorter than the buffer is known to be complete: a target of exactly 256 bytes goes round
    // again with 512.
    ssize_t n = ::readlinkat(directoryFd, name, buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);  // may have been cut: try a larger buffer
  }
}

int renameAt(int directoryFd, const char* from, const char* to) {
  if (refused(SystemCall::rename)) return -1;
  return ::renameat(directoryFd, from, directoryFd, to);
}

int unlinkAt(int directoryFd, const char* name) {
  if (refused(SystemCall::unlink)) return -1;
  return ::unlinkat(directoryFd, name, 0);
}

int ftruncate(int fd, off_t bytes) {
  if (refused(SystemCall::truncate)) return -1;
  return retryInterrupted([&] { return ::ftruncate(fd, bytes); });
}

bool descriptorIsOpen(int fd) {
  if (refused(SystemCall::fcntl)) return false;
  return ::fcntl(fd, F_GETFD) >= 0;
}

int ignoreSignal(int signalNumber) {
  if (refused(SystemCall::signal)) return -1;
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  return ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace sys

void setSystemCallHookForTesting(SystemCallHook hook) { planned.hook = std::move(hook); }

void failSystemCallForTesting(SystemCall kind, int64_t nth, int error, bool andLater) {
  planned.kind = kind;
  // Counted from the calls already made: after 5 writes, nth 3 gives failAt 8, the third write
  // from now.
  planned.failAt = planned.counts[static_cast<int>(kind)].load() + nth;
  planned.error = error;
  planned.andLater = andLater;
}

void clearSystemCallFailuresForTesting() {
  planned.hook = nullptr;
  // Zero switches the plan off, so its kind and error may stay as they are.
  planned.failAt = 0;
  planned.andLater = false;
  for (auto& count : planned.counts) count = 0;
}

int64_t systemCallCountForTesting(SystemCall kind) {
  return planned.counts[static_cast<int>(kind)].load();
}

}  // namespace vardo

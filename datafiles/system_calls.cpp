#include "datafiles/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vardo {
namespace {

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
  planned.counts[static_cast<int>(SystemCall::any)]++;
  planned.counts[static_cast<int>(kind)]++;
  if (planned.hook) {
    if (int error = planned.hook(kind); error != 0) {
      errno = error;
      return true;
    }
  }
  if (planned.failAt > 0 && (planned.kind == kind || planned.kind == SystemCall::any)) {
    int64_t count = planned.counts[static_cast<int>(planned.kind)].load();
    if (count == planned.failAt || (planned.andLater && count > planned.failAt)) {
      errno = planned.error;
      return true;
    }
  }
  return false;
}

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

int rename(const char* from, const char* to) {
  if (refused(SystemCall::rename)) return -1;
  return ::rename(from, to);
}

int unlink(const char* path) {
  if (refused(SystemCall::unlink)) return -1;
  return ::unlink(path);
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
  char* here = ::getcwd(nullptr, 0);
  if (here == nullptr) return false;
  path = here;
  std::free(here);
  return true;
}

bool resolvedPath(const std::string& path, std::string& resolved) {
  if (refused(SystemCall::realpath)) return false;
  char* full = ::realpath(path.c_str(), nullptr);
  if (full == nullptr) return false;
  resolved = full;
  std::free(full);
  return true;
}

}  // namespace sys

void setSystemCallHookForTesting(SystemCallHook hook) { planned.hook = std::move(hook); }

void failSystemCallForTesting(SystemCall kind, int64_t nth, int error, bool andLater) {
  planned.kind = kind;
  planned.failAt = planned.counts[static_cast<int>(kind)].load() + nth;
  planned.error = error;
  planned.andLater = andLater;
}

void clearSystemCallFailuresForTesting() {
  planned.hook = nullptr;
  planned.failAt = 0;
  planned.andLater = false;
  for (auto& count : planned.counts) count = 0;
}

int64_t systemCallCountForTesting(SystemCall kind) {
  return planned.counts[static_cast<int>(kind)].load();
}

}  // namespace vardo

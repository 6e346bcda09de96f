/*
 * Wraps plain POSIX file calls and reports their failure through the return value, without
 * throwing.
 */
#include "tests/support/file_handles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vardo::testing {

intptr_t holdForWriting(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return 0;
  // A lock held elsewhere fails at once instead of blocking the test.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return 0;
  }
  // Shifted by one since descriptor 0 is valid but 0 means no hold: 3 becomes 4.
  return fd + 1;
}

void releaseHold(intptr_t hold) {
  if (hold != 0) close(static_cast<int>(hold - 1));
}

platform::ErrorKind heldFileRefusal() { return platform::ErrorKind::wouldBlock; }

bool cutFileHeldByAChannel(const std::string& path, int64_t bytes) {
  return platform::isOpen(channelHandleOf(path)) && truncate(path.c_str(), bytes) == 0;
}

bool setOldWriteTime(const std::string& path) {
  const timespec old[2] = {{kOldWriteTimeSeconds, 0}, {kOldWriteTimeSeconds, 0}};
  return utimensat(AT_FDCWD, path.c_str(), old, 0) == 0;
}

bool addSecondName(const std::string& path, const std::string& secondName) {
  return link(path.c_str(), secondName.c_str()) == 0;
}

void killThisProcess() {
  raise(SIGKILL);
  // Reached only if raise fails; skips exit handlers and destructors.
  std::_Exit(1);
}

}  // namespace vardo::testing

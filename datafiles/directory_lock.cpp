#include "datafiles/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "datafiles/channel_table.h"
#include "datafiles/system_calls.h"
#include "textio/failure.h"

namespace vardo {

void lockWorkingDirectory(int32_t channel, std::string_view fileName) {
  if (channelTable.directoryLockFd >= 0) return;  // this process holds it already
  int fd = sys::openDirectoryAt(AT_FDCWD, ".", true);
  if (fd < 0) return;
  if (sys::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    channelTable.directoryLockFd = fd;
    return;
  }
  int error = errno;
  sys::close(fd);
  if (error != EWOULDBLOCK) return;
  FailureReport report;
  report.number = kOpenFailure;
  report.channel = channel;
  report.fileName = fullPathOf(fileName);
  report.systemText = "another run is using this directory";
  failRun(report);
}

}  // namespace vardo

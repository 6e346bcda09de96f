#include <fcntl.h>
#include <sys/file.h>

#include <cctype>
#include <cerrno>

#include "datafiles/channel_table.h"
#include "datafiles/system_calls.h"
#include "textio/failure.h"

namespace vardo {
namespace {

// Leading blanks, then trailing blanks and zero bytes, are dropped.
std::string_view trimmedName(std::string_view name) {
  size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  name.remove_prefix(first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  return name;
}

// Settings are compared without regard to letter case and trailing blanks.
bool sameSetting(std::string_view given, std::string_view expected) {
  while (!given.empty() && given.back() == ' ') given.remove_suffix(1);
  if (given.size() != expected.size()) return false;
  for (size_t i = 0; i < given.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(given[i])) != expected[i]) return false;
  }
  return true;
}

// Refusals after which the file is opened again for reading only.
bool writeAccessRefused(int error) {
  return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY;
}

// The failure number of a refused open, and whether the report carries the
// system's text.
int32_t openFailureNumber(int error, bool& withSystemText) {
  withSystemText = false;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kFileNotFound;
    case EACCES:
      return kPermissionDenied;
    case ENXIO:
    case ENODEV:
      return kNoSuchDevice;
    case ENAMETOOLONG:
    case EINVAL:
      return kFileNameError;
    case EMFILE:
    case ENFILE:
      return kOpenFailure;
    default:
      withSystemText = true;
      return kOpenFailure;
  }
}

[[noreturn]] void failOpen(int32_t number, int32_t channel, const std::string& fullPath,
                           int systemError = 0) {
  FailureReport report;
  report.number = number;
  report.channel = channel;
  report.fileName = fullPath;
  report.systemError = systemError;
  failRun(report);
}

// Opens read-write, or read-only when write access is refused.
int openExisting(const std::string& name, bool& readOnly) {
  readOnly = false;
  int fd = sys::open(name.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0 && writeAccessRefused(errno)) {
    fd = sys::open(name.c_str(), O_RDONLY | O_NOCTTY);
    readOnly = fd >= 0;
  }
  return fd;
}

}  // namespace

// Files are opened by the name as given, relative to the working directory,
// so a directory whose full path the system cannot give (longer than it
// allows) still works; its files are then named as given in reports.
std::string fullPathOf(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string here;
  if (!sys::currentDirectory(here)) return std::string(name);
  return here + "/" + std::string(name);
}

void openChannel(int32_t number, std::string_view fileName, std::string_view status,
                 Organization organization, int32_t recordLength) {
  if (!channelTable.closerRegistered) {
    setChannelCloser(closeChannelsOnExit);
    channelTable.closerRegistered = true;
  }
  std::string name(trimmedName(fileName));
  std::string fullPath = fullPathOf(name);
  if (number < 0 || number >= kChannelLimit) failOpen(kOpenFailure, number, fullPath);
  Channel& channel = channelTable.channels[number];
  if (channel.open) closeChannel(number);

  // Only existing files are opened: "OLD" never creates one.
  if (!sameSetting(status, "OLD")) failOpen(kOpenFailure, number, fullPath);
  int64_t recordBytes = 0;
  if (organization == Organization::directBinary) {
    if (recordLength < 1) failOpen(kInconsistentRecordLength, number, fullPath);
    recordBytes = int64_t{4} * recordLength;
  }
  if (name.find('\0') != std::string::npos) failOpen(kFileNameError, number, fullPath);

  bool readOnly = false;
  int fd = openExisting(name, readOnly);
  if (fd < 0) {
    int error = errno;
    bool withSystemText = false;
    int32_t failure = openFailureNumber(error, withSystemText);
    failOpen(failure, number, fullPath, withSystemText ? error : 0);
  }
  struct stat info {};
  if (sys::fstat(fd, &info) != 0) {
    int error = errno;
    sys::close(fd);
    failOpen(kOpenFailure, number, fullPath, error);
  }
  bool regularFile = S_ISREG(info.st_mode);
  bool fifo = S_ISFIFO(info.st_mode);

  // While the channel holds the file, other processes may read it but not
  // write it: we hold a shared lock, as cooperating readers do, so that a
  // cooperating writer's exclusive lock is refused. A file that another
  // process holds exclusively (is writing) cannot be opened. File systems
  // without locks are used unlocked.
  if (regularFile && sys::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    int error = errno;
    sys::close(fd);
    failOpen(kOpenFailure, number, fullPath, error);
  }
  // A pipe is opened again for reading at first use, so that its reads end
  // when its writer closes it rather than wait on our own write end.
  if (fifo) {
    sys::close(fd);
    fd = -1;
  }

  channel.number = number;
  channel.fileName = fullPath;
  channel.openName = name;
  channel.organization = organization;
  channel.recordBytes = recordBytes;
  channel.readOnly = readOnly;
  channel.cutAtNextWrite = regularFile;
  channel.position = 0;
  channel.fd = fd;
  channel.regularFile = regularFile;
  channel.fifo = fifo;
  channel.fileBytes = regularFile ? info.st_size : 0;
  channel.bigEndian = organization != Organization::sequentialText &&
                      channelTable.byteOrderRule != nullptr &&
                      channelTable.byteOrderRule(number, fullPath);
  channel.open = true;
}

}  // namespace vardo

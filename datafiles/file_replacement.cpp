#include "datafiles/file_replacement.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "datafiles/system_calls.h"
#include "textio/failure.h"

namespace vardo {
namespace {

constexpr int kNameAttempts = 100;

// Six characters that make the new file's name unlikely to be taken.
std::string nameSuffix(unsigned attempt) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t seed = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                  static_cast<uint64_t>(getpid()) << 20 ^ attempt * 0xBF58476D1CE4E5B9ull;
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kLetters[seed % 62];
    seed /= 62;
  }
  return suffix;
}

// The name is published for the console event thread before the file can
// exist, so that the thread can remove it even while the main thread holds
// the channel.
void publishNewPath(Channel& channel, const std::string& path) {
  channel.newPathPublished.store(false, std::memory_order_release);
  size_t bytes = std::min(path.size(), sizeof channel.newPathForEvent - 1);
  std::memcpy(channel.newPathForEvent, path.data(), bytes);
  channel.newPathForEvent[bytes] = '\0';
  channel.newPathPublished.store(true, std::memory_order_release);
}

// Copies the old bytes before `position` into the new file.
bool copyOldBytes(Channel& channel, int64_t bytes) {
  std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(bytes, kTextBufferBytes)));
  for (int64_t done = 0; done < bytes;) {
    size_t chunk = static_cast<size_t>(std::min<int64_t>(bytes - done, buffer.size()));
    int64_t got = 0;
    if (!readFully(channel.fd, buffer.data(), chunk, done, got)) {
      if (errno == 0) break;  // the old file is shorter: nothing more to keep
      return false;
    }
    iovec piece{buffer.data(), chunk};
    if (!writePieces(channel, &piece, 1, done)) return false;
    done += got;
  }
  channel.newBytes = bytes;
  return true;
}

// Creates the new file beside the target (symbolic links resolved, so that
// the rename replaces the file a link points to and keeps the link), with
// the old file's permission bits and owner. Returns 0 or the errno.
int createNewFile(Channel& channel) {
  if (!sys::resolvedPath(channel.fileName, channel.targetPath)) return errno;
  struct stat old {};
  if (sys::fstat(channel.fd, &old) != 0) return errno;
  size_t slash = channel.targetPath.rfind('/');
  std::string directory = channel.targetPath.substr(0, slash + 1);
  std::string base = channel.targetPath.substr(slash + 1);
  int error = EEXIST;
  {
    std::lock_guard hold(channelTable.newFileLock);
    for (unsigned attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
      std::string path = directory + "." + base + ".vardo-" + nameSuffix(attempt);
      publishNewPath(channel, path);
      int fd = sys::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
      if (fd >= 0) {
        channel.newFd = fd;
        channel.newPath = path;
        error = 0;
      } else {
        error = errno;
        channel.newPathPublished.store(false, std::memory_order_release);  // not ours
      }
    }
  }
  if (error != 0) return error;
  if (sys::fchmod(channel.newFd, old.st_mode & 07777) != 0) return errno;
  // Only a privileged run may give the file away; otherwise it stays ours.
  if (sys::fchown(channel.newFd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return errno;
  if (channel.position > 0 && !copyOldBytes(channel, channel.position)) return errno;
  return 0;
}

}  // namespace

void prepareWrite(Channel& channel) {
  if (channel.readOnly) failChannel(channel, kWriteToReadOnly);
  if (channel.fifo && channel.fd < 0) {  // a pipe is opened for writing at first use
    channel.fd = sys::open(channel.fileName.c_str(), O_WRONLY);
    if (channel.fd < 0) failChannel(channel, kWriteError, errno);
  }
  if (!channel.regularFile || channel.newFd >= 0) return;
  if (int error = createNewFile(channel); error != 0) {
    discardNewContents(channel);
    failChannel(channel, kWriteError, error);
  }
  channel.cutAtNextWrite = false;
}

bool writePieces(Channel& channel, const iovec* pieces, int count, int64_t offset) {
  std::vector<iovec> rest(pieces, pieces + count);
  size_t first = 0;
  bool inPlace = channel.newFd < 0;
  int fd = inPlace ? channel.fd : channel.newFd;
  while (first < rest.size()) {
    if (rest[first].iov_len == 0) {
      ++first;
      continue;
    }
    int batch = static_cast<int>(std::min<size_t>(rest.size() - first, IOV_MAX));
    ssize_t n = inPlace ? sys::writev(fd, &rest[first], batch)
                        : sys::pwritev(fd, &rest[first], batch, offset);
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    offset += n;
    for (size_t left = static_cast<size_t>(n); left > 0;) {
      size_t take = std::min(left, rest[first].iov_len);
      rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + take;
      rest[first].iov_len -= take;
      left -= take;
      if (rest[first].iov_len == 0) ++first;
    }
  }
  return true;
}

bool flushText(Channel& channel) {
  if (channel.textBuffer.empty()) return true;
  int64_t offset = channel.newBytes - static_cast<int64_t>(channel.textBuffer.size());
  iovec piece{channel.textBuffer.data(), channel.textBuffer.size()};
  if (!writePieces(channel, &piece, 1, offset)) return false;
  channel.textBuffer.clear();
  return true;
}

void putNewContentsInPlace(Channel& channel) {
  if (!channel.textBuffer.empty() && !flushText(channel)) {
    int error = errno;
    discardNewContents(channel);
    failChannel(channel, kWriteError, error);
  }
  if (channel.newFd < 0) return;
  int renameError = 0;
  if (sys::fsync(channel.newFd) != 0) {
    renameError = errno;
  } else {
    std::lock_guard hold(channelTable.newFileLock);
    if (sys::rename(channel.newPath.c_str(), channel.targetPath.c_str()) != 0) {
      renameError = errno;
    } else {
      channel.newPathPublished.store(false, std::memory_order_release);
    }
  }
  if (renameError != 0) {
    discardNewContents(channel);
    failChannel(channel, kWriteError, renameError);
  }
  sys::close(channel.newFd);
  channel.newFd = -1;
  channel.newPath.clear();
  // The rename itself lasts only once the directory is on disk.
  std::string directory = channel.targetPath.substr(0, channel.targetPath.rfind('/') + 1);
  int directoryFd = sys::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  int error = directoryFd < 0 ? errno : 0;
  if (directoryFd >= 0) {
    if (sys::fsync(directoryFd) != 0) error = errno;
    sys::close(directoryFd);
  }
  if (error != 0) failChannel(channel, kWriteError, error);
}

void discardNewContents(Channel& channel) {
  channel.textBuffer.clear();
  if (channel.newFd >= 0) {
    sys::close(channel.newFd);
    channel.newFd = -1;
  }
  {
    std::lock_guard hold(channelTable.newFileLock);
    if (channel.newPathPublished.load(std::memory_order_acquire)) {
      sys::unlink(channel.newPathForEvent);
      channel.newPathPublished.store(false, std::memory_order_release);
    }
  }
  channel.newPath.clear();
}

}  // namespace vardo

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
constexpr int kLinkHops = 40;  // the system's own limit on links in a row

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

// Refusals of a new file that leave the file to be written in place: the
// directory does not take new files from this user, or the name would be
// too long.
bool directoryRefusesNewFile(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG;
}

// Finds the directory and the name of the file that the channel's name
// stands for, following symbolic links (so that the rename replaces the
// file a link points to and keeps the link). Names stay relative to the
// working directory, whatever the length of its full path. Returns 0 or the
// errno.
int locateTarget(Channel& channel) {
  std::string name = channel.openName;
  int directoryFd = -1;
  for (int hop = 0;; ++hop) {
    size_t slash = name.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // A link's target is named relative to the link's own directory.
    int from = directoryFd >= 0 ? directoryFd : AT_FDCWD;
    int next = sys::openDirectoryAt(from, directory.c_str(), false);
    int error = next < 0 ? errno : 0;
    if (directoryFd >= 0) sys::close(directoryFd);
    if (next < 0) return error;
    directoryFd = next;
    struct stat info {};
    if (sys::lstatAt(directoryFd, base.c_str(), &info) != 0) {
      error = errno;
    } else if (!S_ISLNK(info.st_mode)) {
      channel.directoryFd = directoryFd;
      channel.targetName = base;
      return 0;
    } else if (hop == kLinkHops) {
      error = ELOOP;
    } else if (!sys::readLinkAt(directoryFd, base.c_str(), name)) {
      error = errno;
    }
    if (error != 0) {
      sys::close(directoryFd);
      return error;
    }
  }
}

// The name is published for the console event thread before the file can
// exist, so that the thread can remove it even while the main thread holds
// the channel.
void publishNewName(Channel& channel, const std::string& name) {
  channel.newNamePublished.store(false, std::memory_order_release);
  size_t bytes = std::min(name.size(), sizeof channel.newNameForEvent - 1);
  std::memcpy(channel.newNameForEvent, name.data(), bytes);
  channel.newNameForEvent[bytes] = '\0';
  channel.newNamePublished.store(true, std::memory_order_release);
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
  return true;
}

// Creates the new file beside the target. Returns 0 (newFd set), or the
// errno; a refusal of the directory leaves newFd unset with 0.
int createNewFile(Channel& channel) {
  std::lock_guard hold(channelTable.newFileLock);
  for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = "." + channel.targetName + ".vardo-" + nameSuffix(attempt);
    publishNewName(channel, name);
    int fd = sys::openAt(channel.directoryFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      channel.newFd = fd;
      channel.newName = name;
      return 0;
    }
    int error = errno;
    channel.newNamePublished.store(false, std::memory_order_release);  // not ours
    if (error == EEXIST) continue;
    return directoryRefusesNewFile(error) ? 0 : error;
  }
  return EEXIST;
}

// Gives the new file the old file's owner, group and permission bits.
// Returns 0 and `exact` when they all hold as they were; a change of owner
// or group that this user may not make leaves `exact` false.
int takeOldIdentity(Channel& channel, const struct stat& old, bool& exact) {
  exact = false;
  // The owner first: a change of owner clears the set-user and set-group bits.
  if (sys::fchown(channel.newFd, old.st_uid, old.st_gid) != 0) return errno == EPERM ? 0 : errno;
  if (sys::fchmod(channel.newFd, old.st_mode & 07777) != 0) return errno == EPERM ? 0 : errno;
  struct stat now {};
  if (sys::fstat(channel.newFd, &now) != 0) return errno;
  // The system may drop a set-group bit quietly.
  exact = now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
          (now.st_mode & 07777) == (old.st_mode & 07777);
  return 0;
}

// Settles how the channel's new contents are written: into a new file that
// takes the target's place whole, or in place. Returns 0 or the errno.
int chooseOutput(Channel& channel) {
  struct stat old {};
  if (sys::fstat(channel.fd, &old) != 0) return errno;
  if (int error = locateTarget(channel); error != 0) return error;
  // Another name of the file would keep the old contents.
  if (old.st_nlink == 1) {
    if (int error = createNewFile(channel); error != 0) return error;
  }
  if (channel.newFd >= 0) {
    bool exact = false;
    if (int error = takeOldIdentity(channel, old, exact); error != 0) return error;
    if (!exact) discardNewContents(channel);
  }
  if (channel.newFd < 0) {
    channel.inPlace = true;  // the old bytes before `position` stay where they are
  } else if (channel.position > 0 && !copyOldBytes(channel, channel.position)) {
    return errno;
  }
  channel.newBytes = channel.position;
  return 0;
}

// Cuts a file written in place after the last byte of its first write.
bool cutInPlace(Channel& channel, int64_t end) {
  if (!channel.cutAtNextWrite) return true;
  if (sys::ftruncate(channel.fd, end) != 0) return false;
  channel.cutAtNextWrite = false;
  return true;
}

}  // namespace

void prepareWrite(Channel& channel) {
  if (channel.readOnly) failChannel(channel, kWriteToReadOnly);
  if (channel.fifo && channel.fd < 0) {  // a pipe is opened for writing at first use
    channel.fd = sys::open(channel.openName.c_str(), O_WRONLY);
    if (channel.fd < 0) failChannel(channel, kWriteError, errno);
  }
  if (!channel.regularFile || hasNewContents(channel)) return;
  if (int error = chooseOutput(channel); error != 0) {
    discardNewContents(channel);
    failChannel(channel, kWriteError, error);
  }
  if (!channel.inPlace) channel.cutAtNextWrite = false;
}

bool writePieces(Channel& channel, const iovec* pieces, int count, int64_t offset) {
  std::vector<iovec> rest(pieces, pieces + count);
  size_t first = 0;
  bool atOffset = channel.newFd >= 0 || channel.inPlace;
  int fd = channel.newFd >= 0 ? channel.newFd : channel.fd;
  while (first < rest.size()) {
    if (rest[first].iov_len == 0) {
      ++first;
      continue;
    }
    int batch = static_cast<int>(std::min<size_t>(rest.size() - first, IOV_MAX));
    ssize_t n = atOffset ? sys::pwritev(fd, &rest[first], batch, offset)
                         : sys::writev(fd, &rest[first], batch);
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
  return !channel.inPlace || cutInPlace(channel, offset);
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
  if (channel.inPlace) {
    if (!cutInPlace(channel, channel.newBytes) || sys::fsync(channel.fd) != 0) {
      failChannel(channel, kWriteError, errno);
    }
    return;
  }
  if (channel.newFd < 0) return;
  int renameError = 0;
  if (sys::fsync(channel.newFd) != 0) {
    renameError = errno;
  } else {
    std::lock_guard hold(channelTable.newFileLock);
    if (sys::renameAt(channel.directoryFd, channel.newName.c_str(), channel.targetName.c_str()) != 0) {
      renameError = errno;
    } else {
      channel.newNamePublished.store(false, std::memory_order_release);
    }
  }
  if (renameError != 0) {
    discardNewContents(channel);
    failChannel(channel, kWriteError, renameError);
  }
  sys::close(channel.newFd);
  channel.newFd = -1;
  channel.newName.clear();
  // The new contents are in place from the rename on. Syncing the directory
  // makes the new name last through a crash; where the system does not
  // allow it (no read permission on the directory, a file system that
  // refuses to sync one), that is left to the system, as other careful
  // writers of files do, and the run goes on.
  int directoryFd = sys::openDirectoryAt(channel.directoryFd, ".", true);
  if (directoryFd >= 0) {
    sys::fsync(directoryFd);
    sys::close(directoryFd);
  }
}

void discardNewContents(Channel& channel) {
  channel.textBuffer.clear();
  if (channel.newFd >= 0) {
    sys::close(channel.newFd);
    channel.newFd = -1;
  }
  {
    std::lock_guard hold(channelTable.newFileLock);
    if (channel.newNamePublished.load(std::memory_order_acquire)) {
      sys::unlinkAt(channel.directoryFd, channel.newNameForEvent);
      channel.newNamePublished.store(false, std::memory_order_release);
    }
  }
  channel.newName.clear();
}

}  // namespace vardo

#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/seamed_calls-posix.h"
#include "platform/system_calls.h"

namespace vardo::platform {
namespace {

// Refusals after which the file is opened again for reading only.
bool writeAccessRefused(int error) {
  return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY;
}

FileKind kindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return FileKind::regular;
  if (S_ISFIFO(info.st_mode)) return FileKind::pipe;
  if (S_ISDIR(info.st_mode)) return FileKind::directory;
  return FileKind::other;
}

// The pieces as the system takes them, at most IOV_MAX at a time.
int toVector(const BytePiece* pieces, int count, iovec* vector) {
  int taken = std::min(count, IOV_MAX);
  for (int i = 0; i < taken; ++i) {
    vector[i].iov_base = const_cast<void*>(pieces[i].data);
    vector[i].iov_len = pieces[i].bytes;
  }
  return taken;
}

}  // namespace

SystemError openExistingFile(const std::string& name, OpenedFile& file, bool& refusedByOpen) {
  file = OpenedFile{};
  refusedByOpen = true;
  int fd = -1;
  if (SystemError error = posix::open(name.c_str(), O_RDWR | O_NOCTTY, 0, fd)) {
    if (!writeAccessRefused(static_cast<int>(error.code))) return error;
    if (SystemError again = posix::open(name.c_str(), O_RDONLY | O_NOCTTY, 0, fd)) return again;
    file.readOnly = true;
  }
  FileHandle handle{fd};
  struct stat info {};
  if (SystemError error = posix::fstat(fd, &info)) {
    refusedByOpen = false;
    closeFile(handle);
    return error;
  }
  // The open for writing refuses a directory (EISDIR); one opened for
  // reading only is refused here alike.
  if (kindOf(info) == FileKind::directory) {
    closeFile(handle);
    return systemError(ErrorKind::isDirectory);
  }
  refusedByOpen = false;
  file.kind = kindOf(info);
  // While the file is open, other processes may read it but not write it:
  // a shared lock, as cooperating readers take, so that a cooperating
  // writer's exclusive lock is refused, and a file that another process
  // holds exclusively (is writing) is refused. File systems without locks
  // are used unlocked.
  if (file.kind == FileKind::regular) {
    SystemError error = posix::flock(fd, LOCK_SH | LOCK_NB);
    if (error.code == EWOULDBLOCK) {
      closeFile(handle);
      return error;
    }
  }
  // A pipe is opened again at first use, so that its reads end when its
  // writer closes it rather than wait on our own write end.
  if (file.kind == FileKind::pipe) closeFile(handle);
  file.handle = handle;
  file.bytes = file.kind == FileKind::regular ? info.st_size : 0;
  return {};
}

SystemError openForReading(const std::string& name, FileHandle& handle) {
  int fd = -1;
  SystemError error = posix::open(name.c_str(), O_RDONLY, 0, fd);
  handle.value = fd;
  return error;
}

SystemError closeFile(FileHandle& handle) {
  if (!isOpen(handle)) return {};
  SystemError error = posix::close(static_cast<int>(handle.value));
  handle.value = -1;
  return error;
}

SystemError fileInfo(FileHandle handle, FileKind& kind, int64_t& bytes) {
  struct stat info {};
  if (SystemError error = posix::fstat(static_cast<int>(handle.value), &info)) return error;
  kind = kindOf(info);
  bytes = info.st_size;
  return {};
}

// One transfer of the kind through the seam, retried where a signal
// interrupted it; `done` holds the bytes moved.
template <typename Transfer>
SystemError transfer(SystemCall kind, size_t& done, Transfer call) {
  done = 0;
  if (SystemError refusal = plannedRefusal(kind)) return refusal;
  ssize_t n;
  do {
    n = call();
  } while (n < 0 && errno == EINTR);
  if (n < 0) return lastSystemError();
  done = static_cast<size_t>(n);
  return {};
}

SystemError readAt(FileHandle handle, void* data, size_t bytes, int64_t offset, size_t& got) {
  return transfer(SystemCall::read, got,
                  [&] { return ::pread(static_cast<int>(handle.value), data, bytes, offset); });
}

SystemError readNext(FileHandle handle, void* data, size_t bytes, size_t& got) {
  return transfer(SystemCall::read, got, [&] { return ::read(static_cast<int>(handle.value), data, bytes); });
}

SystemError writeAt(FileHandle handle, const BytePiece* pieces, int count, int64_t offset,
                    size_t& written) {
  iovec vector[IOV_MAX];
  const int taken = toVector(pieces, count, vector);
  return transfer(SystemCall::write, written,
                  [&] { return ::pwritev(static_cast<int>(handle.value), vector, taken, offset); });
}

SystemError writeNext(FileHandle handle, const BytePiece* pieces, int count, size_t& written) {
  iovec vector[IOV_MAX];
  const int taken = toVector(pieces, count, vector);
  return transfer(SystemCall::write, written,
                  [&] { return ::writev(static_cast<int>(handle.value), vector, taken); });
}

SystemError flushToDisk(FileHandle handle) { return posix::fsync(static_cast<int>(handle.value)); }

SystemError cutFile(FileHandle handle, int64_t bytes) {
  if (SystemError refusal = plannedRefusal(SystemCall::cut)) return refusal;
  int result;
  do {
    result = ::ftruncate(static_cast<int>(handle.value), bytes);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? SystemError{} : lastSystemError();
}

bool isAbsoluteName(const std::string& name) { return !name.empty() && name.front() == '/'; }

std::string fullNameForMessages(const std::string& name) {
  if (isAbsoluteName(name)) return name;
  if (plannedRefusal(SystemCall::currentDirectory)) return name;
  char* here = ::getcwd(nullptr, 0);
  if (here == nullptr) return name;
  std::string full = std::string(here) + "/" + name;
  std::free(here);
  return full;
}

}  // namespace vardo::platform

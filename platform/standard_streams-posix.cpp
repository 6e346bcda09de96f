#include "platform/standard_streams.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/seamed_calls-posix.h"
#include "platform/system_calls.h"

namespace vardo::platform {
namespace {

// The signals a write can raise: beyond the file size limit, and to a pipe
// whose reader has gone.
constexpr int kWriteSignals[] = {SIGXFSZ, SIGPIPE};

sigset_t writeSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : kWriteSignals) sigaddset(&set, signalNumber);
  return set;
}

void ignoreSignal(int signalNumber) {
  if (plannedRefusal(SystemCall::signal)) return;
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
}

bool descriptorIsOpen(int fd) {
  if (plannedRefusal(SystemCall::handleCheck)) return false;
  return ::fcntl(fd, F_GETFD) >= 0;
}

int openNullDevice(int flags) {
  if (plannedRefusal(SystemCall::open)) return -1;
  for (;;) {
    int fd = ::open("/dev/null", flags | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// The whole buffer, past short writes and interruptions; `seamed`: each
// write through the test seam.
SystemError writeWhole(int fd, const char* data, size_t bytes, bool seamed) {
  while (bytes > 0) {
    if (seamed) {
      if (SystemError refusal = plannedRefusal(SystemCall::write)) return refusal;
    }
    ssize_t n = ::write(fd, data, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastSystemError();
    }
    data += n;
    bytes -= static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

// POSIX streams never translate line ends.
void writeLibraryStreamsUnchanged() {}

const char* systemLineEnd() { return "\n"; }

bool fillClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (descriptorIsOpen(fd)) continue;
    // Every lower descriptor is open, so the new one takes this number.
    if (openNullDevice(fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

void ignoreWriteSignals() {
  for (int signalNumber : kWriteSignals) ignoreSignal(signalNumber);
}

SystemError writeStandardOutput(const char* data, size_t bytes, size_t& written) {
  written = 0;
  if (SystemError error = plannedRefusal(SystemCall::write)) return error;
  for (;;) {
    ssize_t n = ::write(1, data, bytes);
    if (n >= 0) {
      written = static_cast<size_t>(n);
      return {};
    }
    if (errno != EINTR) return lastSystemError();
  }
}

SystemError writeStandardErrorWhole(const char* data, size_t bytes) {
  return writeWhole(2, data, bytes, false);
}

void writeStandardErrorLine(const BytePiece* pieces, int count) {
  iovec vector[kMostLinePieces];
  if (count > kMostLinePieces) count = kMostLinePieces;
  for (int i = 0; i < count; ++i) {
    vector[i].iov_base = const_cast<void*>(pieces[i].data);
    vector[i].iov_len = pieces[i].bytes;
  }
  while (::writev(2, vector, count) < 0 && errno == EINTR) {
  }
}

// Appending keeps reports of several runs (or processes) whole and in
// order.
SystemError appendToFile(const char* path, const char* data, size_t bytes, bool& opened) {
  opened = false;
  int fd = -1;
  if (SystemError error = posix::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY, 0666, fd)) return error;
  opened = true;
  SystemError error = writeWhole(fd, data, bytes, true);
  // A file system that reports a failed write only at the close loses the
  // report just the same.
  if (::close(fd) != 0 && !error && errno != EINTR) error = lastSystemError();
  return error;
}

HeldWriteSignals holdBackWriteSignals() {
  sigset_t set = writeSignals();
  sigset_t previous;
  sigemptyset(&previous);
  pthread_sigmask(SIG_BLOCK, &set, &previous);
  HeldWriteSignals held;
  for (size_t i = 0; i < std::size(kWriteSignals); ++i) {
    if (sigismember(&previous, kWriteSignals[i]) == 1) held.heldBefore |= 1u << i;
  }
  return held;
}

void letGoWriteSignals(HeldWriteSignals held) {
  sigset_t set = writeSignals();
  timespec noWait{};
  while (sigtimedwait(&set, nullptr, &noWait) > 0 || errno == EINTR) {
  }
  sigset_t release;
  sigemptyset(&release);
  for (size_t i = 0; i < std::size(kWriteSignals); ++i) {
    if ((held.heldBefore & (1u << i)) == 0) sigaddset(&release, kWriteSignals[i]);
  }
  pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

}  // namespace vardo::platform

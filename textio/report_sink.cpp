#include "textio/report_sink.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include "textio/failure.h"
#include "textio/run_settings.h"

namespace vardo {
namespace {

// Why a report could not go to a file: which file, at which step, and the
// system's error code.
struct SinkTrouble {
  const char* kind = nullptr;  // "report log" or "report file"
  const char* path = nullptr;
  const char* step = nullptr;  // "open" or "write"
  int error = 0;
};

// Writes the whole buffer; false with errno set when the system refuses.
bool writeWhole(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Appends the report to the file, creating it if missing. Appending keeps
// reports of several runs (or processes) whole and in order.
bool appendToFile(const char* kind, const std::string& path, const char* data, size_t size,
                  SinkTrouble& trouble) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    trouble = {kind, path.c_str(), "open", errno};
    return false;
  }
  bool written = writeWhole(fd, data, size);
  int writeError = errno;
  // A file system that reports a failed write only at the close loses the
  // report just the same.
  if (::close(fd) != 0 && written && errno != EINTR) {
    written = false;
    writeError = errno;
  }
  if (!written) trouble = {kind, path.c_str(), "write", writeError};
  return written;
}

// "vardo: cannot write report log /run/x.log: No space left on device", in
// one write and without the heap.
void writeTroubleLine(const SinkTrouble& trouble) {
  const char* pieces[] = {kReportTag, ": cannot ", trouble.step, " ", trouble.kind, " ",
                          trouble.path, ": ", std::strerror(trouble.error), kReportLineEnd};
  iovec vector[std::size(pieces)];
  for (size_t i = 0; i < std::size(pieces); ++i) {
    vector[i].iov_base = const_cast<char*>(pieces[i]);
    vector[i].iov_len = std::strlen(pieces[i]);
  }
  while (::writev(2, vector, static_cast<int>(std::size(pieces))) < 0 && errno == EINTR) {
  }
}

// A report written past the file size limit or into a closed pipe must fail
// its write, not kill the process: the report would be lost and the exit
// status would no longer tell. These signals are held back in this thread
// while the report is written and any of them it raised are taken away.
struct SignalsHeldBack {
  sigset_t held;
  sigset_t previous;
  SignalsHeldBack() {
    sigemptyset(&held);
    sigaddset(&held, SIGXFSZ);
    sigaddset(&held, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
  }
  ~SignalsHeldBack() {
    timespec noWait{};
    while (sigtimedwait(&held, nullptr, &noWait) > 0 || errno == EINTR) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;
};

}  // namespace

void sendReport(const char* data, size_t size) {
  SignalsHeldBack heldBack;
  const RunSettings& settings = runSettings();
  SinkTrouble troubles[2];
  size_t troubleCount = 0;
  bool onStandardError = false;
  if (!settings.quiet) {
    if (settings.reportFile.empty()) {
      writeWhole(2, data, size);
      onStandardError = true;
    } else if (!appendToFile("report file", settings.reportFile, data, size,
                             troubles[troubleCount])) {
      ++troubleCount;
    }
  }
  if (!settings.reportLog.empty() &&
      !appendToFile("report log", settings.reportLog, data, size, troubles[troubleCount])) {
    ++troubleCount;
  }
  if (troubleCount > 0 && !onStandardError) writeWhole(2, data, size);
  for (size_t i = 0; i < troubleCount; ++i) writeTroubleLine(troubles[i]);
}

void emitReportText(const std::string& text) { sendReport(text.data(), text.size()); }

}  // namespace vardo

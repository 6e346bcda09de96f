// Runs one command and measures it: wall time, peak resident memory (maxrss
// from wait4) and peak private memory, the resident memory that is not a page
// of a file: RssAnon plus RssShmem from /proc/PID/status, polled every few
// milliseconds while the command runs. Pages of input files that the command
// maps read-only show up in maxrss but not in the private figure.
//
//   measure_run [--cwd DIR] [--poll-ms MS] [--report FILE] -- COMMAND [ARGS...]
//
// The command inherits standard input, output and error. The measurements go
// to the report file (standard error when none is given) as key=value lines:
//   wall_s, user_s, sys_s, maxrss_kib, peak_private_kib, exit_status, signal,
//   polls (user_s and sys_s: the processor time of the command and of the
//   children it waited for, from wait4)
// measure_run exits 0 when it could run and measure the command, whatever the
// command's own exit status; the report carries that.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "measure_run: %s\n", text.c_str());
  std::exit(125);
}

double seconds(const timespec& at) { return static_cast<double>(at.tv_sec) + at.tv_nsec * 1e-9; }
double seconds(const timeval& at) { return static_cast<double>(at.tv_sec) + at.tv_usec * 1e-6; }

double now() {
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  return seconds(at);
}

// RssAnon + RssShmem of the process in KiB; -1 once it is gone.
int64_t privateResidentKib(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::FILE* status = std::fopen(path, "r");
  if (!status) return -1;
  char line[256];
  int64_t total = 0;
  bool found = false;
  while (std::fgets(line, sizeof line, status)) {
    long long kib = 0;
    if (std::sscanf(line, "RssAnon: %lld", &kib) == 1 || std::sscanf(line, "RssShmem: %lld", &kib) == 1) {
      total += kib;
      found = true;
    }
  }
  std::fclose(status);
  return found ? total : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string workDir;
  std::string reportPath;
  long pollMicroseconds = 2000;
  int first = 1;
  for (; first < argc; ++first) {
    std::string_view flag = argv[first];
    if (flag == "--") {
      ++first;
      break;
    }
    if (first + 1 >= argc) fail("missing value for " + std::string(flag));
    if (flag == "--cwd") workDir = argv[++first];
    else if (flag == "--report") reportPath = argv[++first];
    else if (flag == "--poll-ms") pollMicroseconds = std::atol(argv[++first]) * 1000;
    else fail("unknown flag " + std::string(flag));
  }
  if (first >= argc) fail("usage: measure_run [--cwd DIR] [--poll-ms MS] [--report FILE] -- COMMAND [ARGS...]");
  if (pollMicroseconds < 100) pollMicroseconds = 100;

  // The child reports a failed chdir or exec through this pipe; a successful
  // exec closes it.
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) fail(std::string("pipe: ") + std::strerror(errno));

  const double start = now();
  const pid_t child = fork();
  if (child < 0) fail(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    close(ready[0]);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
      int error = errno;
      (void)!write(ready[1], &error, sizeof error);
      _exit(127);
    }
    execvp(argv[first], argv + first);
    int error = errno;
    (void)!write(ready[1], &error, sizeof error);
    _exit(127);
  }
  close(ready[1]);

  // A pidfd turns readable when the child ends, so the wait between polls
  // ends at once and the wall time carries no polling delay.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));

  int64_t peakPrivate = 0;
  long polls = 0;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    if (done < 0 && errno != EINTR) fail(std::string("wait4: ") + std::strerror(errno));
    const int64_t kib = privateResidentKib(child);
    if (kib > peakPrivate) peakPrivate = kib;
    ++polls;
    timespec pause{0, pollMicroseconds * 1000};
    if (pidfd >= 0) {
      pollfd exited{pidfd, POLLIN, 0};
      ppoll(&exited, 1, &pause, nullptr);
    } else {
      nanosleep(&pause, nullptr);
    }
  }
  const double wall = now() - start;
  if (pidfd >= 0) close(pidfd);

  int execError = 0;
  if (read(ready[0], &execError, sizeof execError) == static_cast<ssize_t>(sizeof execError))
    fail(std::string("cannot run ") + argv[first] + ": " + std::strerror(execError));
  close(ready[0]);

  std::FILE* report = stderr;
  if (!reportPath.empty()) {
    report = std::fopen(reportPath.c_str(), "w");
    if (!report) fail("cannot write " + reportPath + ": " + std::strerror(errno));
  }
  std::fprintf(report,
               "wall_s=%.6f\nuser_s=%.6f\nsys_s=%.6f\nmaxrss_kib=%ld\npeak_private_kib=%lld\nexit_status=%d\n"
               "signal=%d\npolls=%ld\n",
               wall, seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss, static_cast<long long>(peakPrivate),
               WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0,
               polls);
  if (report != stderr) std::fclose(report);
  return 0;
}

#include "tests/support/child_process.h"
#include "tests/support/test_child.h"

#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#ifndef VARDO_BINARY
#define VARDO_BINARY "vardo"
#endif

namespace vardo::testing {
namespace {

// Reads both pipes to their ends without letting either fill up.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

ChildResult runForked(const std::function<void()>& inChild) {
  int outPipe[2], errPipe[2];
  // Close-on-exec, so that a child forked at the same time by another thread
  // does not hold these pipes open (dup2 onto 1 and 2 clears the flag).
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    inChild();
    std::_Exit(0);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  ChildResult result;
  drain(outPipe[0], errPipe[0], result.out, result.err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
    result.exitStatus = static_cast<uint32_t>(result.exitCode);
  } else if (WIFSIGNALED(status)) {
    result.termSignal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

std::string testProgramPath() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the test program");
  return self.string();
}

namespace {

// A copy of a program that every user may run: a run as another user must
// reach the program, and the build tree may lie under a home directory that
// only its owner can enter. Made once per program, removed at exit.
struct ProgramCopies {
  std::string directory;
  std::map<std::string, std::string> copies;
  ~ProgramCopies() {
    std::error_code ignored;
    if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
  }
};

std::string copyRunnableByAnyUser(const std::string& program) {
  static ProgramCopies made;
  auto found = made.copies.find(program);
  if (found != made.copies.end()) return found->second;
  if (made.directory.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vardo-programs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    chmod(pattern.c_str(), 0755);
    made.directory = pattern;
  }
  std::filesystem::path copy = std::filesystem::path(made.directory) / std::filesystem::path(program).filename();
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  chmod(copy.c_str(), 0755);
  return made.copies[program] = copy.string();
}

}  // namespace

// Runs a program with the directory as its current directory, in a clean
// environment: only what the test names, plus what the sanitizers need to
// behave as in the test binary.
ChildResult runInDirectory(const std::string& directory, std::vector<std::string> arguments,
                           const ProgramOptions& options) {
  if (options.releaseOutput.valid()) {
    ADD_FAILURE() << "a held output is a Windows option (POSIX holds a run on a named pipe)";
    return {};
  }
  if (options.uid >= 0 && !arguments.empty()) arguments[0] = copyRunnableByAnyUser(arguments[0]);
  // Everything the child needs is made here: a child of a process with other
  // threads may not allocate (a lock held by another thread at the fork
  // stays held in the child for ever).
  std::vector<std::string> env = options.environment;
  if (options.inheritEnvironment) {
    for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
  }
  if (!options.inheritEnvironment) for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH", "HOME"}) {
    if (const char* value = getenv(keep)) env.push_back(std::string(keep) + "=" + value);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return runForked([&] {
    if (options.directoryFd >= 0 ? fchdir(options.directoryFd) != 0 : chdir(directory.c_str()) != 0) {
      std::_Exit(127);
    }
    for (int fd : options.brokenPipes) {
      int ends[2];
      if (pipe(ends) != 0 || dup2(ends[1], fd) != fd) std::_Exit(127);
      close(ends[0]);
      close(ends[1]);
    }
    signal(SIGPIPE, SIG_DFL);
    for (int fd : options.closedDescriptors) close(fd);
    if (options.gid >= 0 && (setgroups(options.groups.size(), options.groups.data()) != 0 ||
                             setresgid(options.gid, options.gid, options.gid) != 0)) {
      std::_Exit(126);
    }
    if (options.uid >= 0 && setresuid(options.uid, options.uid, options.uid) != 0) std::_Exit(126);
    if (options.fileSizeLimit != kNoLimit) {
      // The program itself turns the signal into a refused write.
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit != kNoLimit) {
      rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.processLimit != kNoLimit) {
      rlimit limit{options.processLimit, options.processLimit};
      setrlimit(RLIMIT_NPROC, &limit);
    }
    execve(arguments[0].c_str(), argv.data(), envp.data());
    std::_Exit(127);
  });
}

void runProgramKilledAfter(const std::string& directory, std::chrono::microseconds delay) {
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execl(VARDO_BINARY, VARDO_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string makeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vardo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

ScratchDir::~ScratchDir() {
  if (!removeAtEnd) return;
  std::error_code ignored;
  // Files made immutable by a test would block the removal.
  for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
    std::string command = "chattr -i '" + entry.path().string() + "' 2>/dev/null";
    (void)!system(command.c_str());
  }
  std::filesystem::remove_all(path, ignored);
}

bool makeReadOnly(const std::string& path) {
  if (geteuid() != 0) return chmod(path.c_str(), 0444) == 0;
  std::string command = "chattr +i '" + path + "' 2>/dev/null";
  return system(command.c_str()) == 0;
}

bool fileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

FileId fileId(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace vardo::testing

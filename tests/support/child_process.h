// Test support: running code or the program in a child process, and scratch
// directories. Failures end the process, so every failure path is observed
// from outside: exit status, standard output and standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <vector>

#ifdef _WIN32
// The tests that set variables do so in a child (runInChild).
inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
#endif

namespace vardo::testing {

// The exit code that a parent sees for a status: all of it on Windows, its
// low eight bits on POSIX.
inline int seenExitCode(uint32_t status) {
#ifdef _WIN32
  return static_cast<int>(status);
#else
  return static_cast<int>(status & 0xFF);
#endif
}

struct ChildResult {
  int exitCode = -1;     // the low eight bits of the exit status, -1 if killed
  uint32_t exitStatus = 0;  // the whole exit status as the system gives it (Windows: 32 bits)
  int termSignal = 0;    // the signal that killed the child, 0 if it exited (POSIX)
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs body in a child process with standard output and error captured; the
// child exits with 0 when body returns. The child is the test program itself,
// started again for the test now running, which it runs from its start up
// to this call (see test_child.cpp): what the test does before the call must
// give the same again (its scratch directories are the parent's), and the
// results of its earlier calls are the parent's.
ChildResult runInChild(const std::function<void()>& body);

// A test that only means something on one system says so and is skipped on
// the other.
#ifdef _WIN32
#define VARDO_POSIX_ONLY(reason) GTEST_SKIP() << "POSIX only: " << reason
#define VARDO_WINDOWS_ONLY(reason) static_cast<void>(0)
#else
#define VARDO_POSIX_ONLY(reason) static_cast<void>(0)
#define VARDO_WINDOWS_ONLY(reason) GTEST_SKIP() << "Windows only: " << reason
#endif

// Between a directory and a name in it: the system's own separator, so that
// a name built here reads as the program's reports give it.
#ifdef _WIN32
inline constexpr const char* kPathSeparator = "\\";
#else
inline constexpr const char* kPathSeparator = "/";
#endif

// No limit on a run (the value of RLIM_INFINITY).
inline constexpr uint64_t kNoLimit = UINT64_MAX;

struct ProgramOptions {
  std::vector<std::string> environment;  // extra NAME=value entries
  // The test program's whole environment beside `environment`, in place of
  // the clean one.
  bool inheritEnvironment = false;
  // POSIX only: RLIMIT_FSIZE (SIGXFSZ is ignored), RLIMIT_AS, and
  // RLIMIT_NPROC (processes and threads of the user; binds a user other
  // than root only, see uid).
  uint64_t fileSizeLimit = kNoLimit;
  uint64_t addressSpaceLimit = kNoLimit;
  uint64_t processLimit = kNoLimit;
  std::string binary;                    // defaults to the built vardo
  std::vector<std::string> arguments;    // after the program's name
  std::vector<int> closedDescriptors;    // of 0, 1, 2: closed when the run starts
  std::vector<int> brokenPipes;          // of 1, 2: a pipe whose reader has gone
  int directoryFd = -1;                  // POSIX only: the current directory, in place of the path
  // POSIX only: run as this user and group, with these groups beside it
  // (needs root); -1: as the test runs.
  int uid = -1;
  int gid = -1;
  std::vector<unsigned> groups;
  // The built vardo is checked by vardo-inspect check first, and the two
  // must agree. Off where the outcome depends on more than the case (two
  // runs racing for the same files).
  bool checkAgreement = true;
  // Windows only: the run's standard output is read up to this many bytes
  // and not again until `releaseOutput` is ready, so that the run's next
  // console write waits (a way to hold a run at a point of its own).
  size_t outputBytesBeforeHold = SIZE_MAX;
  std::shared_future<void> releaseOutput;
};

// Runs the vardo program with the given directory as its current directory.
ChildResult runProgram(const std::string& directory, const ProgramOptions& options = {});

// Starts the built vardo in the directory (its standard output on the null
// device) and kills it outright after `delay`: SIGKILL on POSIX,
// TerminateProcess on Windows. Returns once it has ended.
void runProgramKilledAfter(const std::string& directory, std::chrono::microseconds delay);

// Runs a program (arguments[0], a path) with its arguments in the directory,
// with the environment and limits of the options.
ChildResult runCommand(const std::string& directory, const std::vector<std::string>& arguments,
                       const ProgramOptions& options = {});

// Options that leave a run little memory to have: under the address
// sanitizer (which reserves more than any address-space limit) its cap of
// 64 MiB on one allocation; otherwise an address-space limit of 1,000,000
// KiB on POSIX. Windows has no such limit to put on a run: none there.
ProgramOptions withinSmallMemory();

// Runs the built vardo-inspect with the arguments in the directory.
ChildResult runInspect(const std::string& directory, const std::vector<std::string>& arguments,
                       const ProgramOptions& options = {});

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path;
  bool removeAtEnd = true;  // false for a child's copy of its parent's directory
  std::string file(const std::string& name) const { return path + kPathSeparator + name; }
};

// The two files a run writes, as they stand after it.
struct Outputs {
  std::string description;  // COMNEL.DAT
  std::string rhs;          // b.UNF
  bool operator==(const Outputs&) const = default;
};
Outputs outputsIn(const std::string& directory);
inline Outputs outputsOf(const ScratchDir& dir) { return outputsIn(dir.path); }

// The outputs of one run of the bundled example by itself, in a directory
// of its own: what a run that others raced must leave. A failed run is a
// fatal test failure (call inside ASSERT_NO_FATAL_FAILURE).
void runExampleAlone(Outputs& fresh);

// Makes a file refuse writing to this process: as root with chattr +i (root
// writes through mode bits), otherwise by taking away every write bit; on
// Windows with the read-only attribute. False when that cannot be done here
// (chattr missing, or a file system without the immutable flag).
bool makeReadOnly(const std::string& path);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// What tells one file from another on its volume: the device and inode on
// POSIX, the volume serial number and file index on Windows. A file
// replaced whole has a new one; a file written into itself keeps its own.
// Both zero when the name names nothing.
struct FileId {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};
FileId fileId(const std::string& path);

// The names in a directory, sorted (for "no temporary file left behind").
std::vector<std::string> directoryEntries(const std::string& path);

// For the system's part of the support (child_process-<system>.cpp):
// starts the program (arguments[0], a path) in the directory with the
// options, and waits for its end.
ChildResult runInDirectory(const std::string& directory, std::vector<std::string> arguments,
                           const ProgramOptions& options);

}  // namespace vardo::testing

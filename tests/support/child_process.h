// Test support: running code or the program in a child process, and scratch
// directories. Failures end the process, so every failure path is observed
// from outside: exit status, standard output and standard error.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

namespace vardo::testing {

struct ChildResult {
  int exitCode = -1;     // the low eight bits of the exit status, -1 if killed
  int termSignal = 0;    // the signal that killed the child, 0 if it exited
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs body in a forked child with standard output and error captured; the
// child exits with 0 when body returns.
ChildResult runInChild(const std::function<void()>& body);

struct ProgramOptions {
  std::vector<std::string> environment;  // extra NAME=value entries
  rlim_t fileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE; SIGXFSZ is ignored
  rlim_t addressSpaceLimit = RLIM_INFINITY;
  // RLIMIT_NPROC: processes and threads of the user; binds a user other
  // than root only (see uid).
  rlim_t processLimit = RLIM_INFINITY;
  std::string binary;                    // defaults to the built vardo
  std::vector<std::string> arguments;    // after the program's name
  std::vector<int> closedDescriptors;    // of 0, 1, 2: closed when the run starts
  std::vector<int> brokenPipes;          // of 1, 2: a pipe whose reader has gone
  int directoryFd = -1;                  // the current directory, in place of the path
  // Run as this user and group, with these groups beside it (needs root);
  // -1: as the test runs.
  int uid = -1;
  int gid = -1;
  std::vector<gid_t> groups;
  // The built vardo is checked by vardo-inspect check first, and the two
  // must agree. Off where the outcome depends on more than the case (two
  // runs racing for the same files).
  bool checkAgreement = true;
};

// Runs the vardo program with the given directory as its current directory.
ChildResult runProgram(const std::string& directory, const ProgramOptions& options = {});

// Runs a program (arguments[0], a path) with its arguments in the directory,
// with the environment and limits of the options.
ChildResult runCommand(const std::string& directory, const std::vector<std::string>& arguments,
                       const ProgramOptions& options = {});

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
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// The two files a run writes, as they stand after it.
struct Outputs {
  std::string description;  // COMNEL.DAT
  std::string rhs;          // b.UNF
  bool operator==(const Outputs&) const = default;
};
Outputs outputsIn(const std::string& directory);
inline Outputs outputsOf(const ScratchDir& dir) { return outputsIn(dir.path); }

// Makes a file refuse writing to this process: as root with chattr +i (root
// writes through mode bits), otherwise by taking away every write bit. False
// when that cannot be done here (chattr missing, or a file system without
// the immutable flag).
bool makeReadOnly(const std::string& path);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// The names in a directory, sorted (for "no temporary file left behind").
std::vector<std::string> directoryEntries(const std::string& path);

}  // namespace vardo::testing

#include "tests/support/child_process.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/case_builder.h"
#include "tests/support/test_child.h"

#ifndef VARDO_BINARY
#define VARDO_BINARY "vardo"
#endif
#ifndef VARDO_INSPECT_BINARY
#define VARDO_INSPECT_BINARY "vardo-inspect"
#endif

// What is common to both systems: the whole runs with their check, and the
// files of a case. Starting a program is each system's own
// (child_process-posix.cpp, child_process-win32.cpp).

namespace vardo::testing {
namespace {

// The failure number of the first error that check lists, 0 when none.
int firstCheckedFailure(const std::string& out) {
  const std::string mark = ": error: failure ";
  size_t at = out.find(mark);
  return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + mark.size());
}

// check's verdict on a case must be the run's: no error exactly when the run
// succeeds, the failure named first the one the run reports; a setting the
// run refuses (70) is one that check cannot run with (2).
void expectCheckAgrees(const std::string& directory, const ChildResult& check, const ChildResult& run) {
  if (run.termSignal != 0) return;
  const int first = firstCheckedFailure(check.out);
  if (check.exitCode == 2) {
    EXPECT_EQ(run.exitCode, 70) << "check could not run on " << directory << ":\n" << check.err;
  } else if (check.exitCode == 0) {
    EXPECT_EQ(run.exitCode, 0) << "check found no error in " << directory << "; the run:\n"
                               << run.err << "check:\n" << check.out;
  } else {
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(run.exitCode, first) << "check named failure " << first << " first in " << directory
                                   << "; the run:\n" << run.err << "check:\n" << check.out;
  }
}

}  // namespace

ChildResult runCommand(const std::string& directory, const std::vector<std::string>& arguments,
                       const ProgramOptions& options) {
  return runInDirectory(directory, arguments, options);
}

ProgramOptions withinSmallMemory() {
  ProgramOptions options;
#if defined(__SANITIZE_ADDRESS__)
  options.environment.push_back("ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64");
#elif !defined(_WIN32)
  options.addressSpaceLimit = uint64_t{1000000} << 10;
#endif
  return options;
}

ChildResult runInspect(const std::string& directory, const std::vector<std::string>& arguments,
                       const ProgramOptions& options) {
  std::vector<std::string> command{VARDO_INSPECT_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ChildResult result = runInDirectory(directory, command, options);
  // The inspector's lines end as the system's text files have them (CR LF
  // on Windows); the tests read them as lines ending with LF.
#ifdef _WIN32
  const char* systemEnd = "\r\n";
#else
  const char* systemEnd = "\n";
#endif
  for (std::string* text : {&result.out, &result.err}) {
    std::string lines;
    for (size_t at = 0; at < text->size();) {
      const size_t end = text->find('\n', at);
      if (end == std::string::npos) {
        lines += text->substr(at);
        break;
      }
      std::string line = text->substr(at, end + 1 - at);
      EXPECT_TRUE(line.size() >= std::strlen(systemEnd) &&
                  line.compare(line.size() - std::strlen(systemEnd), std::string::npos, systemEnd) == 0 &&
                  (std::strlen(systemEnd) == 2 || line.size() < 2 || line[line.size() - 2] != '\r'))
          << "a line of vardo-inspect that does not end as the system's lines do: " << line;
      if (std::strlen(systemEnd) == 2) line.erase(line.size() - 2, 1);
      lines += line;
      at = end + 1;
    }
    *text = std::move(lines);
  }
  return result;
}

ChildResult runProgram(const std::string& directory, const ProgramOptions& options) {
  // Every whole run of the tests is also a test of vardo-inspect check on
  // the same case, read first (check writes nothing) as the same user. Runs
  // whose outcome depends on more than the case are left out: limits put on
  // the run, closed or broken standard streams, arguments.
  const bool checkFirst = options.checkAgreement && options.binary.empty() && options.arguments.empty() &&
                          options.fileSizeLimit == kNoLimit &&
                          options.addressSpaceLimit == kNoLimit &&
                          options.processLimit == kNoLimit && options.closedDescriptors.empty() &&
                          options.brokenPipes.empty();
  ChildResult check;
  if (checkFirst) check = runInDirectory(directory, {VARDO_INSPECT_BINARY, "check"}, options);
  std::vector<std::string> command{options.binary.empty() ? std::string(VARDO_BINARY) : options.binary};
  command.insert(command.end(), options.arguments.begin(), options.arguments.end());
  ChildResult run = runInDirectory(directory, command, options);
  if (checkFirst) expectCheckAgrees(directory, check, run);
  return run;
}

Outputs outputsIn(const std::string& directory) {
  return {readFile(directory + "/COMNEL.DAT"), readFile(directory + "/b.UNF")};
}

namespace {

// A name of the tests (UTF-8) as the file streams take it on every system.
std::filesystem::path utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream stream(utf8Path(path), std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream stream(utf8Path(path), std::ios::binary);
  std::ostringstream contents;
  contents << stream.rdbuf();
  return contents.str();
}

std::vector<std::string> directoryEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

ScratchDir::ScratchDir() { path = claimScratchDirectory(removeAtEnd); }

void runExampleAlone(Outputs& fresh) {
  ScratchDir alone;
  copyDirectory(exampleDirectory("plate"), alone.path);
  ASSERT_EQ(runProgram(alone.path).exitCode, 0);
  fresh = outputsOf(alone);
}

}  // namespace vardo::testing

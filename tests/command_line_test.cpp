// The command line seen from outside: --help, -h and --version answer on the
// standard output and leave the directory exactly as it was; every other
// argument is ignored and the run goes on as without it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

// Every name of the directory with its contents, size and times of change:
// a file rewritten with the same bytes still shows.
std::map<std::string, std::string> directoryState(const std::string& path) {
  std::map<std::string, std::string> state;
  for (const std::string& name : directoryEntries(path)) {
    struct stat info{};
    std::string file = path + "/" + name;
    lstat(file.c_str(), &info);
    state[name] = readFile(file) + "|size " + std::to_string(info.st_size) + "|mtime " +
                  std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                  "|ctime " + std::to_string(info.st_ctim.tv_sec) + "." +
                  std::to_string(info.st_ctim.tv_nsec) + "|inode " + std::to_string(info.st_ino);
  }
  return state;
}

const std::string kVersionLine = std::string("vardo ") + VARDO_VERSION + "\r\n";

TEST(CommandLine, HelpAndVersionTouchNoFileOfTheCase) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
  } cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"--version"}, false},
      {{"ignored", "--version", "--help"}, false},  // the first answered one decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    auto before = directoryState(dir.path);
    ProgramOptions options;
    options.arguments = c.arguments;
    // Not even the settings are read: a value that a run refuses changes nothing.
    options.environment = {"VARDO_QUIET=yes", "VARDO_REPORT_LOG=run.log"};
    ChildResult result = runProgram(dir.path, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    if (c.help) {
      EXPECT_EQ(result.out.rfind("Usage: vardo", 0), 0u) << result.out;
      EXPECT_NE(result.out.find("man vardo\r\n"), std::string::npos) << result.out;
      EXPECT_EQ(result.out.find("\n"), result.out.find("\r\n") + 1) << "lines end with CR LF";
    } else {
      EXPECT_EQ(result.out, kVersionLine);
    }
    EXPECT_EQ(directoryState(dir.path), before);
  }
}

TEST(CommandLine, HelpInAnEmptyDirectoryCreatesNothing) {
  ScratchDir dir;
  ProgramOptions options;
  options.arguments = {"--help"};
  ChildResult result = runProgram(dir.path, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{});
}

TEST(CommandLine, OtherArgumentsAreIgnored) {
  ScratchDir plain, withArguments;
  copyDirectory(exampleDirectory("plate"), plain.path);
  copyDirectory(exampleDirectory("plate"), withArguments.path);
  ChildResult expected = runProgram(plain.path);
  ProgramOptions options;
  options.arguments = {"--verbose", "-x", "COMNEL.DAT", "--help=no", "-help"};
  ChildResult result = runProgram(withArguments.path, options);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, expected.out);
  EXPECT_NE(result.out.find("BMAX ="), std::string::npos);
  for (const char* name : {"b.UNF", "COMNEL.DAT"}) {
    EXPECT_EQ(readFile(withArguments.file(name)), readFile(plain.file(name))) << name;
  }
}

// --help and --version write the console like a run does: a write refused
// (a full device) or a reader that has gone (a closed pipe, where the signal
// would kill the program) ends them with 38, never with 0 or a signal.
TEST(CommandLine, HelpAndVersionEndWith38WhenTheirWriteIsRefused) {
  for (const char* argument : {"--help", "--version"}) {
    for (bool readerGone : {false, true}) {
      SCOPED_TRACE(std::string(argument) + (readerGone ? ", reader gone" : ", full device"));
      ScratchDir dir;
      ChildResult result;
      if (readerGone) {
        ProgramOptions options;
        options.arguments = {argument};
        options.brokenPipes = {1};
        result = runProgram(dir.path, options);
      } else {
        result = runCommand(dir.path, {"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", VARDO_BINARY, argument});
      }
      EXPECT_EQ(result.termSignal, 0) << "killed by a signal";
      EXPECT_EQ(result.exitCode, 38) << result.err;
      EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace vardo::testing

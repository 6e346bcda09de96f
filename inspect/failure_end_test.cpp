// The checker and the run's own procedures called again and again in one
// process, as vardo-inspect and the fuzz harnesses call them: a failure ends
// only its call, and leaves no memory, no open file and no channel behind, so
// that a sound case afterwards is checked as a fresh process checks it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "description/problem_description.h"
#include "driver/main_sequence.h"
#include "fuzz/run_case.h"
#include "inspect/case_check.h"
#include "inspect/library_calls.h"
#include "tests/support/child_process.h"
#include "platform/process_end.h"
#include "textio/failure_end.h"

namespace vardo::testing {
namespace {

namespace fs = std::filesystem;

enum class Fault { missing, cutTo, replacedBy, directory };

struct FaultyCase {
  const char* file;
  Fault fault;
  std::string bytes;  // the new contents (replacedBy)
  size_t keep = 0;    // the bytes left (cutTo)
};

// Cases that fail at each of the checker's calls of the run's procedures:
// every open, the description's groups and numbering, the step number, the
// tables, the records of nei.unf and u.UNF, the load file, el.unf, and the
// outputs, plus the write a run makes last.
const std::vector<FaultyCase>& faultyCases() {
  static const std::vector<FaultyCase> cases = {
      {"COMNEL.DAT", Fault::missing, "", 0},
      {"COMNEL.DAT", Fault::cutTo, "", 40},
      {"COMNEL.DAT", Fault::replacedBy, "4 1 1 x 2 4 0\r\n", 0},
      {"COMNEL.DAT", Fault::replacedBy, "2000000000 1 1 0 2000000 4 0\r\n", 0},
      {"COMNEL.DAT", Fault::directory, "", 0},
      {"TEMP.DAT", Fault::missing, "", 0},
      {"TEMP.DAT", Fault::replacedBy, "three\r\n", 0},
      {"TEMP.DAT", Fault::replacedBy, "\r\n", 0},
      {"nei.unf", Fault::missing, "", 0},
      {"nei.unf", Fault::cutTo, "", 30},
      {"3.unf", Fault::missing, "", 0},
      {"3.unf", Fault::cutTo, "", 10},
      {"el.unf", Fault::missing, "", 0},
      {"el.unf", Fault::directory, "", 0},
      {"u.UNF", Fault::missing, "", 0},
      {"u.UNF", Fault::cutTo, "", 20},
      {"b.UNF", Fault::missing, "", 0},
      {"b.UNF", Fault::directory, "", 0},
  };
  return cases;
}

std::string caseName(const FaultyCase& c) {
  const char* kinds[] = {"missing", "cut", "replaced", "a directory"};
  return std::string(c.file) + " " + kinds[static_cast<int>(c.fault)];
}

// The example with the one fault, in the directory (emptied first).
void writeCase(const std::string& directory, const FaultyCase* faulty) {
  for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
  for (const auto& [name, bytes] : fuzzing::exampleCaseFiles()) {
    const std::string path = directory + kPathSeparator + name;
    if (faulty == nullptr || name != faulty->file) {
      writeFile(path, bytes);
      continue;
    }
    switch (faulty->fault) {
      case Fault::missing: break;
      case Fault::cutTo: writeFile(path, bytes.substr(0, faulty->keep)); break;
      case Fault::replacedBy: writeFile(path, faulty->bytes); break;
      case Fault::directory: fs::create_directory(path); break;
    }
  }
}

std::string checkLines(const inspect::Diagnostics& diagnostics) {
  std::string text;
  for (const auto& diagnostic : diagnostics.list) text += inspect::diagnosticLine(diagnostic) + "\n";
  return text + inspect::summaryLine(diagnostics) + "\n";
}

std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Files the process holds open (POSIX); -1 where it cannot be told.
int openFiles() {
#ifdef __linux__
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
#else
  return -1;
#endif
}

// Enters the directory for the object's life.
struct InDirectory {
  explicit InDirectory(const std::string& directory) : before(fs::current_path()) { fs::current_path(directory); }
  ~InDirectory() { fs::current_path(before); }
  fs::path before;
};

TEST(FailureEnd, EveryFailingCallOfTheCheckerAndTheRunEndsOnlyItselfAgainAndAgain) {
  std::string message;
  ASSERT_TRUE(inspect::setUpByteOrder(false, message)) << message;
  ScratchDir dir;
  const auto& cases = faultyCases();

  // What a fresh process says of each case.
  std::vector<std::string> fresh;
  for (const FaultyCase& c : cases) {
    writeCase(dir.path, &c);
    ChildResult check = runInspect(dir.path, {"check"});
    ASSERT_EQ(check.exitCode, 1) << caseName(c) << ": no error found\n" << check.out << check.err;
    fresh.push_back(withoutCarriageReturns(check.out));
  }

  InDirectory inCase(dir.path);
  // The first run takes the directory's lock and holds it to the end of the
  // process, as a run does: files held after the first round stay so.
  int filesAfterFirstRound = -1;
  for (int round = 0; round < 12; ++round) {
    for (size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(caseName(cases[k]) + ", round " + std::to_string(round));
      writeCase(dir.path, &cases[k]);
      const inspect::Diagnostics check = inspect::checkCase();
      ASSERT_EQ(checkLines(check), fresh[k]);
      // The run's own procedures on the same case end at the failure that
      // check names first.
      ProblemDescription problem;
      const std::optional<FailureReport> failure = failureOf([&] { runMainSequence(problem); });
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(failure->number, check.firstFailure());
    }
    if (round == 0) filesAfterFirstRound = openFiles();
  }
  EXPECT_EQ(openFiles(), filesAfterFirstRound) << "a failure left a file open";
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a failure left memory behind";
#endif

  // A sound case now, in a directory of its own (the runs above hold the
  // lock of theirs to the end of the process, as a run does): what a fresh
  // process says of it.
  ScratchDir sound;
  writeCase(sound.path, nullptr);
  std::string inProcess;
  {
    InDirectory inSound(sound.path);
    inProcess = checkLines(inspect::checkCase());
  }
  ChildResult check = runInspect(sound.path, {"check"});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(inProcess, withoutCarriageReturns(check.out));
}

// Outside failureOf a failure still ends the process with its report; inside
// one, a nested call's failure ends only the nested call.
TEST(FailureEnd, NestedCallsAndTheProcessEnd) {
#ifdef _WIN32
  constexpr bool kWholeStatus = true;  // a parent sees all 32 bits
#else
  constexpr bool kWholeStatus = false;
#endif
  std::optional<FailureReport> inner;
  const auto outer = failureOf([&] {
    inner = failureOf([] { failRun(kEndOfFile); });
    failRun(kInsufficientMemory);
  });
  ASSERT_TRUE(inner && outer);
  EXPECT_EQ(inner->number, kEndOfFile);
  EXPECT_EQ(outer->number, kInsufficientMemory);
  EXPECT_FALSE(failureOf([] {}).has_value());

  ChildResult child = runInChild([] { failRun(kEndOfFile); });
  EXPECT_EQ(child.exitStatus, platform::failureExitStatus(kEndOfFile) & (kWholeStatus ? ~0u : 0xFFu));
  EXPECT_NE((child.out + child.err).find("(24): end-of-file"), std::string::npos) << child.out << child.err;
}

}  // namespace
}  // namespace vardo::testing

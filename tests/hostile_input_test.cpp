// Faults, limits and interruptions: whatever happens, a run ends with its
// report and status, and COMNEL.DAT and b.UNF each hold their complete old or
// complete new contents.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "driver/main_sequence.h"
#include "platform/system_calls.h"
#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// The plate example's COMNEL.DAT without its header line, its one code line
// and its one value line: a new header line with no such lines goes before.
std::string exampleAfterNodeLines(const ScratchDir& dir) {
  std::string rest = readFile(dir.file("COMNEL.DAT"));
  for (int line = 0; line < 3; ++line) rest = rest.substr(rest.find("\r\n") + 2);
  return rest;
}

// A run of the plate example with no limit: its outputs are the new contents.
Outputs referenceOutputs() {
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  ChildResult run = runProgram(dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return outputsOf(dir);
}

void writeLargeCase(const ScratchDir& dir, int32_t nodes);

// A whole run in this process, in the directory; a refusal planned before
// it through the seam applies to it.
void runHere(const ScratchDir& dir) {
  std::filesystem::current_path(std::filesystem::path(std::u8string(dir.path.begin(), dir.path.end())));
  vardo::runProgram();
}

// Every write of a run is refused in turn, each time in a run of its own:
// the nth write of the run, for every n up to the first run that makes
// fewer writes than n and so succeeds. The outputs are written through
// large buffers, so a run makes few writes: the standard output's line
// before them, b.UNF's, COMNEL.DAT's, and the standard output's after.
constexpr int32_t kWriteFaultNodes = 20000;

TEST(WriteFaultLimits, EveryWriteRefusedInTurnLeavesEachFileOldOrNew) {
  ScratchDir reference;
  writeLargeCase(reference, kWriteFaultNodes);
  const Outputs old = outputsOf(reference);
  EXPECT_EQ(runInChild([&] { runHere(reference); }).exitCode, 0);
  const Outputs fresh = outputsOf(reference);
  EXPECT_NE(fresh.rhs, old.rhs);
  EXPECT_NE(fresh.description, old.description);
  bool succeeded = false;
  int refusedInRhs = 0, refusedInDescription = 0, refusedOnTheConsole = 0;
  for (int64_t nth = 1; !succeeded && nth < 1000; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth) + " refused");
    ScratchDir dir;
    writeLargeCase(dir, kWriteFaultNodes);
    const std::vector<std::string> entries = directoryEntries(dir.path);
    ChildResult run = runInChild([&] {
      failSystemCallForTesting(SystemCall::write, nth, platform::ErrorKind::diskFull);
      runHere(dir);
    });
    const Outputs after = outputsOf(dir);
    EXPECT_TRUE(after.rhs == old.rhs || after.rhs == fresh.rhs);
    EXPECT_TRUE(after.description == old.description || after.description == fresh.description);
    EXPECT_EQ(directoryEntries(dir.path), entries);
    if (run.exitCode == 0) {
      succeeded = true;
      EXPECT_EQ(after, fresh);
      continue;
    }
    EXPECT_EQ(run.exitCode, 38) << run.err;
    const std::string report = "vardo: severe (38): error during write, unit ";
    if (run.err.find(report + "-1, file stdout") != std::string::npos) {
      // Before the outputs or after both are in place.
      EXPECT_TRUE(after == old || after == fresh);
      ++refusedOnTheConsole;
      continue;
    }
    // b.UNF is written first; COMNEL.DAT is rewritten only after it.
    const bool inRhs = after.rhs == old.rhs;
    EXPECT_EQ(after.description, old.description);
    (inRhs ? refusedInRhs : refusedInDescription) += 1;
    EXPECT_NE(run.err.find(report + "2, file " + dir.file(inRhs ? "b.UNF" : "COMNEL.DAT")), std::string::npos)
        << run.err;
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(refusedInRhs, 0);
  EXPECT_GT(refusedInDescription, 0);
  EXPECT_GT(refusedOnTheConsole, 0);
}

#ifndef _WIN32
// A file size limit cuts a write short (part of it written, the rest
// refused), which the seam does not do: one limit in the middle of b.UNF.
TEST(WriteFaults, AFileSizeLimitInTheMiddleOfAWriteLeavesTheOldOutputs) {
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  const Outputs old = outputsOf(dir);
  ProgramOptions options;
  options.fileSizeLimit = 50;
  ChildResult run = runProgram(dir.path, options);
  EXPECT_EQ(run.exitCode, 38) << run.err;
  EXPECT_EQ(outputsOf(dir), old);
  EXPECT_NE(run.err.find("vardo: File too large\r\nvardo: severe (38): error during write, unit 2, file " +
                         dir.file("b.UNF")),
            std::string::npos)
      << run.err;
}
#endif

// A case large enough that a run takes a while: nodes along a line, three
// degrees of freedom, every tenth node fixed, two elements per node.
void writeLargeCase(const ScratchDir& dir, int32_t nodes) {
  const int32_t dofs = 3, slots = 4, elements = 2 * nodes;
  std::vector<std::string> lines;
  int32_t fixedNodes = (nodes + 9) / 10;
  lines.push_back(std::to_string(nodes) + " " + std::to_string(fixedNodes) + " 1 0 3 4 0");
  for (int32_t node = 1; node <= nodes; node += 10) lines.push_back(std::to_string(node) + " 1 0 1");
  lines.push_back("2 1.5 0.5 0.0");
  lines.push_back("0 0 0 0 0");
  lines.push_back("30*0.0 5*0");
  lines.push_back("0 0.0 0 0 0 0.0");
  lines.push_back(std::to_string(3 * nodes - 2 * fixedNodes));
  lines.push_back("0 1 0 0 0.0 0.0 0");
  for (int i = 0; i < 7; ++i) lines.push_back("line " + std::to_string(i));
  writeFile(dir.file("COMNEL.DAT"), crlfLines(lines));
  writeFile(dir.file("TEMP.DAT"), "1\r\n");
  std::string loads = "1 0 0 0\r\n";
  for (int64_t i = 0; i < int64_t{nodes} * dofs; ++i) loads += std::to_string(i % 17) + ".25 ";
  writeFile(dir.file("1.unf"), loads + "\r\n");
  std::vector<int32_t> slotTable(static_cast<size_t>(nodes * slots), 0);
  for (int32_t node = 0; node < nodes; ++node) {
    slotTable[static_cast<size_t>(node)] = 2 * node + 1;
    slotTable[static_cast<size_t>(nodes + node)] = 2 * node + 2;
    slotTable[static_cast<size_t>(2 * nodes + node)] = node > 0 ? 2 * node : 0;
  }
  writeFile(dir.file("nei.unf"), sequentialRecord(int32Bytes(slotTable)));
  std::vector<TestElement> elementList;
  for (int32_t e = 1; e <= elements; ++e) elementList.push_back({{0.6, 0.8, 0.1 * (e % 7)}, 1.0 + e % 5, 0});
  writeFile(dir.file("el.unf"), elementFile(dofs, elementList));
  std::vector<double> displacements(static_cast<size_t>(nodes * dofs), 0.125);
  writeFile(dir.file("u.UNF"), sequentialRecord(real64Bytes(displacements)));
  writeFile(dir.file("b.UNF"), "old contents");
}

TEST(WriteFaults, AKillAtAnyMomentLeavesEachFileOldOrNew) {
  ScratchDir reference;
  writeLargeCase(reference, 40000);
  const Outputs old = outputsOf(reference);
  auto started = std::chrono::steady_clock::now();
  ChildResult run = runProgram(reference.path);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto duration = std::chrono::steady_clock::now() - started;
  const Outputs fresh = outputsOf(reference);

  std::mt19937 random(2026);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  for (int kill = 0; kill < 12; ++kill) {
    ScratchDir dir;
    copyDirectory(reference.path, dir.path);
    writeFile(dir.file("COMNEL.DAT"), old.description);
    writeFile(dir.file("b.UNF"), old.rhs);
    runProgramKilledAfter(dir.path, std::chrono::microseconds(random() % static_cast<unsigned>(micros + 1)));
    Outputs after = outputsOf(dir);
    EXPECT_TRUE(after.rhs == old.rhs || after.rhs == fresh.rhs) << kill << ": " << after.rhs.size() << " bytes";
    EXPECT_TRUE(after.description == old.description || after.description == fresh.description)
        << kill << ": " << after.description.size() << " bytes";
  }
}

TEST(Limits, TablesTooLargeOrTooMuchForMemoryAreReported) {
  struct LimitCase {
    const char* header;
    int exitCode;
    const char* message;
  };
  const LimitCase cases[] = {
      {"1048576 0 0 0 1024 1 0", 179, "vardo: severe (179): Cannot allocate array - overflow on array size calculation.\r\n"},
      {"100000000 0 0 0 2 1 0", 41, "vardo: severe (41): insufficient virtual memory\r\n"},
  };
  for (const auto& lc : cases) {
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    writeFile(dir.file("COMNEL.DAT"), std::string(lc.header) + "\r\n" + exampleAfterNodeLines(dir));
    ProgramOptions options;
    // Memory that the process cannot have: an address-space limit, or under
    // the address sanitizer (which reserves more than any such limit) its
    // own cap on one allocation.
    if (kUnderAddressSanitizer) {
      options.environment.push_back("ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=256");
    } else {
#ifdef _WIN32
      // No address-space limit on Windows: only the count too large for a
      // size is tried there (the other may well fit the machine's memory).
      if (lc.exitCode == 41) continue;
#else
      options.addressSpaceLimit = uint64_t{512} << 20;
#endif
    }
    ChildResult run = runProgram(dir.path, options);
    EXPECT_EQ(run.exitCode, lc.exitCode) << lc.header << run.err;
    // (The address sanitizer may warn of the refused allocation first.)
    EXPECT_NE(run.err.find(lc.message), std::string::npos) << run.err;
    EXPECT_EQ(run.termSignal, 0);
  }
}

// No node and a huge dofPerNode: the tables are empty, and the rewrite of
// COMNEL.DAT needs no memory for a row it never writes. The run succeeds
// within a small address space, as check foresees, and leaves no file
// behind.
TEST(Limits, NoNodesWithAHugeDofPerNodeNeedLittleMemory) {
  for (const char* dofPerNode : {"1073741824", "2147483647"}) {
    SCOPED_TRACE(dofPerNode);
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    writeFile(dir.file("COMNEL.DAT"), std::string("0 0 0 0 ") + dofPerNode + " 4 0\r\n" + exampleAfterNodeLines(dir));
    const std::vector<std::string> names = directoryEntries(dir.path);
    const ProgramOptions options = withinSmallMemory();
    ChildResult check = runInspect(dir.path, {"check"}, options);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    ChildResult run = runProgram(dir.path, options);
    EXPECT_EQ(run.termSignal, 0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir.file("COMNEL.DAT")).substr(0, 74),
              "           0           0           0           0  " + std::string(10 - std::strlen(dofPerNode), ' ') +
                  dofPerNode + "           4\r\n");
    EXPECT_EQ(directoryEntries(dir.path), names);
  }
}

TEST(Limits, NegativeCountsMakeEmptyTables) {
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  std::string rest = exampleAfterNodeLines(dir);
  std::string withCount = rest.replace(rest.find("\r\n6\r\n"), 5, "\r\n-3\r\n");
  writeFile(dir.file("COMNEL.DAT"), "-4 -1 -2 0 -3 -5 0\r\n" + withCount);
  ChildResult run = runProgram(dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(readFile(dir.file("b.UNF")), std::string(8, '\0'));
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")).substr(0, 74),
            "          -4          -1          -2           0          -3          -5\r\n");
}

TEST(Limits, DegreesOfFreedomOfMinusSevenFailAtTheElementFile) {
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  std::string rest = exampleAfterNodeLines(dir);
  writeFile(dir.file("COMNEL.DAT"), "4 0 0 0 -7 4 0\r\n" + rest);
  ChildResult run = runProgram(dir.path);
  EXPECT_EQ(run.exitCode, 37) << run.err;
  EXPECT_EQ(run.err.rfind("vardo: severe (37): inconsistent record length, unit 2, file " + dir.file("el.unf"), 0), 0u)
      << run.err;
}

TEST(Limits, ARecordLengthThatPromisesMoreThanTheFileHolds) {
  struct LengthCase {
    int32_t claimed;
    size_t fileBytes;
    int exitCode;
  };
  for (const LengthCase lc : {LengthCase{1000000, 100, 24}, LengthCase{1000000, 20000, 39}}) {
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    std::string nei = int32Bytes({lc.claimed});
    nei.resize(lc.fileBytes, '\0');
    writeFile(dir.file("nei.unf"), nei);
    ChildResult run = runProgram(dir.path);
    EXPECT_EQ(run.exitCode, lc.exitCode) << lc.fileBytes << run.err;
    EXPECT_EQ(run.termSignal, 0);
  }
}

TEST(Concurrency, TwoRunsAtOnceDamageNothing) {
  const Outputs fresh = referenceOutputs();
  for (int round = 0; round < 5; ++round) {
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    ChildResult first, second;
    ProgramOptions racing;
    racing.checkAgreement = false;  // which run wins the race is not the case's
    std::thread other([&] { second = runProgram(dir.path, racing); });
    first = runProgram(dir.path, racing);
    other.join();
    for (const ChildResult* run : {&first, &second}) {
      EXPECT_EQ(run->termSignal, 0);
      EXPECT_TRUE(run->exitCode == 0 || run->exitCode == 30) << run->exitCode << run->err;
    }
    EXPECT_TRUE(first.exitCode == 0 || second.exitCode == 0);
    Outputs after = outputsOf(dir);
    EXPECT_EQ(after.rhs, fresh.rhs);
    EXPECT_EQ(after.description, fresh.description);
    EXPECT_EQ(directoryEntries(dir.path).size(), 7u);
  }
}

}  // namespace
}  // namespace vardo::testing

// check agrees with the run over the fuzz corpus of whole runs: each entry
// becomes a case as the whole-run harness makes it, and the run of the real
// program on it (runProgram) is first checked by vardo-inspect check, which
// must name the run's failure first, or no error when the run succeeds.
// Every other whole run of the tests is held to the same agreement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/run_case.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

std::vector<std::filesystem::path> runCorpus() {
  std::vector<std::filesystem::path> entries;
  for (const char* folder : {"/fuzz/corpus/run", "/fuzz/regressions/run"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VARDO_SOURCE_DIR) + folder)) {
      entries.push_back(entry.path());
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(CheckAgreement, EveryWholeRunOfTheFuzzCorpus) {
  const auto entries = runCorpus();
  ASSERT_GE(entries.size(), 10u);
  int failedRuns = 0;
  for (const auto& path : entries) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream stream(path, std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    const auto files = fuzzing::runCaseFiles(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    if (files.empty()) continue;
    ScratchDir dir;
    for (const auto& [name, bytes] : files) writeFile(dir.file(name), bytes);
    ChildResult run = runProgram(dir.path);  // asserts the agreement
    EXPECT_EQ(run.termSignal, 0);
    if (run.exitCode != 0) ++failedRuns;
  }
  // The corpus holds both kinds, so both sides of the agreement are tried.
  EXPECT_GT(failedRuns, 0);
  EXPECT_LT(failedRuns, static_cast<int>(entries.size()));
}

// Each file of the example cut short at lengths around its framing, and
// single bytes of the files changed at random (a fixed seed): cases that the
// corpus may miss, each a whole run held to the agreement.
TEST(CheckAgreement, CutAndChangedFilesOfTheExample) {
  const auto& example = fuzzing::exampleCaseFiles();
  auto runOn = [](const fuzzing::CaseFiles& files) {
    ScratchDir dir;
    for (const auto& [name, bytes] : files) writeFile(dir.file(name), bytes);
    return runProgram(dir.path);
  };
  for (const auto& [name, bytes] : example) {
    for (size_t cut : {size_t{0}, size_t{1}, size_t{4}, size_t{7}, bytes.size() / 2, bytes.size() - 5,
                       bytes.size() - 1}) {
      if (cut >= bytes.size()) continue;
      SCOPED_TRACE(name + " cut to " + std::to_string(cut));
      fuzzing::CaseFiles files = example;
      files[name].resize(cut);
      EXPECT_EQ(runOn(files).termSignal, 0);
    }
  }
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>(seed >> 33);
  };
  for (int round = 0; round < 40; ++round) {
    fuzzing::CaseFiles files = example;
    auto chosen = files.begin();
    std::advance(chosen, next() % files.size());
    std::string& bytes = chosen->second;
    if (bytes.empty()) continue;
    const size_t at = next() % bytes.size();
    bytes[at] = static_cast<char>(next());
    SCOPED_TRACE(chosen->first + " byte " + std::to_string(at));
    EXPECT_EQ(runOn(files).termSignal, 0);
  }
}

}  // namespace
}  // namespace vardo::testing

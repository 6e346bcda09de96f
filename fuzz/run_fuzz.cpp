// A whole run on the example case with one of its files replaced or
// mutated: the run completes or ends with a numbered report, and afterwards
// COMNEL.DAT and b.UNF each hold their complete old or new contents, with no
// other file left in the directory.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "driver/main_sequence.h"
#include "fuzz/harness.h"
#include "textio/failure_end.h"
#include "fuzz/run_case.h"

using namespace vardo;
using namespace vardo::fuzzing;

namespace {

std::string readWholeFile(const std::string& name) {
  std::ifstream stream(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

std::set<std::string> directoryNames() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& directory = setUpHarness();
  setTableAllocatorForTesting(&limitedCalloc);
  const CaseFiles files = runCaseFiles(data, size);
  if (files.empty()) return 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove(entry.path());
  for (const auto& [name, bytes] : files) writeWholeFile(name, bytes);
  const std::string oldDescription = readWholeFile("COMNEL.DAT");
  const std::string oldRhs = readWholeFile("b.UNF");
  const std::set<std::string> namesBefore = directoryNames();

  ProblemDescription problem;
  bool completed = true;
  if (auto failure = failureOf([&] { runMainSequence(problem); })) {
    expectReportAmong(*failure, {24, 29, 37, 39, 41, 43, 59, 64, 67, 68, 69, 179});
    completed = false;
  }
  releaseProblemTables(problem);

  if (directoryNames() != namesBefore) propertyBroken("a file was left behind or removed");
  const std::string newRhs = readWholeFile("b.UNF");
  const std::string newDescription = readWholeFile("COMNEL.DAT");
  if (!completed) {
    // b.UNF is written before COMNEL.DAT: a failure leaves COMNEL.DAT old.
    if (newDescription != oldDescription) propertyBroken("a failed run changed COMNEL.DAT");
    return 0;
  }
  int32_t length = -1;
  if (newRhs.size() >= 8) std::memcpy(&length, newRhs.data(), 4);
  if (length < 0 || newRhs.size() != static_cast<size_t>(length) + 8) propertyBroken("b.UNF is not one record");
  // A BMAX beyond the real32 range is written as "Infinity", which the
  // free-form reader does not take: such a description is not read back.
  if (!std::isfinite(problem.bmax)) return 0;
  ProblemDescription reread;
  if (auto failure = failureOf([&] {
        readProblemDescription(reread, 2);
        closeChannel(2);
      })) {
    propertyBroken("rewritten COMNEL.DAT does not read back: " + failureText(*failure));
  }
  if (static_cast<size_t>(length) != 8 * static_cast<size_t>(std::max(reread.equationCount, 0)))
    propertyBroken("b.UNF does not hold equationCount values");
  releaseProblemTables(reread);
  return 0;
}

// The inspector on hostile cases: the example case with one of its files
// replaced or mutated (as for the whole-run harness). check must name the
// failure that the run then reports on the same files, or no error when the
// run completes; dump and compare must finish on every file, with work
// bounded by the file, whatever count it is told from outside it.
#include <cstring>
#include <filesystem>
#include <string>

#include "description/problem_description.h"
#include "driver/main_sequence.h"
#include "fuzz/harness.h"
#include "fuzz/run_case.h"
#include "inspect/case_check.h"
#include "inspect/compare.h"
#include "inspect/dump.h"
#include "inspect/library_calls.h"

using namespace vardo;
using namespace vardo::fuzzing;

namespace {

int dump(const std::string& name, std::optional<int32_t> dofPerNode = std::nullopt) {
  inspect::Options options;
  options.command = inspect::Command::dump;
  options.operands = {name};
  options.dofPerNode = dofPerNode;
  const int status = inspect::runDump(options);
  if (status < 0 || status > 2) propertyBroken("dump " + name + " ended with status " + std::to_string(status));
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& directory = setUpHarness();
  setTableAllocatorForTesting(&limitedCalloc);
  const CaseFiles files = runCaseFiles(data, size);
  if (files.empty()) return 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove(entry.path());
  for (const auto& [name, bytes] : files) writeWholeFile(name, bytes);

  for (const char* name : {"nei.unf", "u.UNF", "b.UNF", "el.unf"}) dump(name);
  // A dofPerNode from outside the file, as --dof gives it.
  int32_t dofPerNode = 0;
  std::memcpy(&dofPerNode, data + size - std::min<size_t>(size, 4), std::min<size_t>(size, 4));
  dump("el.unf", dofPerNode);
  inspect::Options same;
  same.command = inspect::Command::compare;
  same.operands = {"u.UNF", "u.UNF"};
  if (inspect::runCompare(same) == 1) propertyBroken("u.UNF differs from itself");

  const inspect::Diagnostics check = inspect::checkCase();

  ProblemDescription problem;
  int32_t runFailure = 0;
  if (auto failure = failureOf([&] { runMainSequence(problem); })) {
    runFailure = failure->number;
  }
  releaseProblemTables(problem);
  if (check.firstFailure() != runFailure) {
    propertyBroken("check names failure " + std::to_string(check.firstFailure()) + " first, the run ends with " +
                   std::to_string(runFailure));
  }
  return 0;
}

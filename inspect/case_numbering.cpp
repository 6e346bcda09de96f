/*
 * Fills a CaseNumbering by putting one description file through the run's own reader and equation
 * numbering, then answers which node and degree of freedom own an equation. Loading sets `known`
 * at its last step, so a caller tests that before it uses the tables. The lookup rests on
 * freeBeforeNode and gives node 0 where that table is missing.
 */
#include "inspect/case_numbering.h"

#include <algorithm>
#include <filesystem>

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "inspect/library_calls.h"

namespace vardo::inspect {

int64_t CaseNumbering::freeDegrees() const { return freeDegreeCount(problem); }

std::string descriptionIn(const std::string& directory) {
  if (directory.empty() || directory == ".") return kDescriptionFileName;
  return (std::filesystem::path(directory) / kDescriptionFileName).string();
}

void loadCaseNumbering(CaseNumbering& numbering, const std::string& descriptionPath, int32_t channel) {
  std::error_code missing;
  if (!std::filesystem::exists(descriptionPath, missing)) {
    numbering.note = "no " + descriptionPath;
    return;
  }
  auto failure = failureOf([&] {
    readProblemDescription(numbering.problem, channel, descriptionPath.c_str());
    numbering.fullPath = channelFileName(channel);
    deriveEquationNumbering(numbering.problem);
  });
  // Stands before the failure test so that the channel is given up on success and failure alike.
  closeChannel(channel);
  if (failure) {
    numbering.note = descriptionPath + " cannot be read as a run reads it: " + failureLine(*failure);
    releaseProblemTables(numbering.problem);
    return;
  }
  numbering.known = true;
}

EquationPlace placeOfEquation(const ProblemDescription& problem, int64_t equation) {
  const Table<int32_t>& before = problem.freeBeforeNode;
  const int64_t nodes = problem.nodeCodes.rows;
  if (before.data == nullptr || equation < 1 || equation > before.data[nodes]) return {};
  // The node whose equations run from before[node - 1] + 1 to before[node].
  const int32_t* first = before.data;
  // Finds the first entry not below the equation. With entries 0, 2, 2, 3, equation 3 gives index
  // 3, so node 3; node 2 repeats the count, has no equation and is passed over.
  const int64_t node = std::lower_bound(first, first + nodes + 1, equation) - first;
  std::vector<int32_t> numbers(static_cast<size_t>(problem.nodeCodes.columns));
  equationNumbersOfNode(problem, static_cast<int32_t>(node), numbers.data());
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (numbers[k] == equation) return {static_cast<int32_t>(node), static_cast<int32_t>(k + 1)};
  }
  return {};
}

}  // namespace vardo::inspect

/*
 * Stores, for each node, how many zero codes come before its row, so a node's numbers follow from
 * one stored count and a scan of that row alone. The derivation has to come before
 * equationNumbersOfNode, which starts from the stored count.
 */
#include "driver/equation_numbering.h"

namespace vardo {

void deriveEquationNumbering(ProblemDescription& problem) {
  const Table<int32_t>& codes = problem.nodeCodes;
  // One entry more than there are nodes: the last holds the total. Rows 1 1, 0 0, 0 0 give 0, 0,
  // 2, 4.
  createTable(problem.freeBeforeNode, codes.rows + 1, 1);
  int32_t* before = problem.freeBeforeNode.data;
  int32_t count = 0;
  for (int64_t node = 1; node <= codes.rows; ++node) {
    before[node - 1] = count;
    for (int64_t dof = 1; dof <= codes.columns; ++dof) {
      if (codes.at(node, dof) == 0) ++count;
    }
  }
  before[codes.rows] = count;
}

int64_t freeDegreeCount(const ProblemDescription& problem) {
  if (problem.freeBeforeNode.data == nullptr) return 0;
  return problem.freeBeforeNode.data[problem.nodeCodes.rows];
}

void equationNumbersOfNode(const ProblemDescription& problem, int32_t node, int32_t* numbers) {
  const Table<int32_t>& codes = problem.nodeCodes;
  int32_t number = problem.freeBeforeNode.data[node - 1];
  for (int64_t dof = 1; dof <= codes.columns; ++dof) {
    numbers[dof - 1] = codes.at(node, dof) == 0 ? ++number : 0;
  }
}

bool nodeHasValues(const ProblemDescription& problem, int32_t node) {
  const Table<float>& values = problem.nodeValues;
  // A node without a row has no values.
  if (node < 1 || node > values.rows) return false;
  for (int64_t dof = 1; dof <= values.columns; ++dof) {
    if (values.at(node, dof) != 0.0f) return true;
  }
  return false;
}

}  // namespace vardo

#include "driver/node_displacements.h"

#include <algorithm>
#include <cstdlib>

#include "datafiles/step_files.h"
#include "driver/equation_numbering.h"

namespace vardo {

double NodeDisplacementRows::at(int32_t node, int64_t k) const {
  const auto row = std::lower_bound(nodes.begin(), nodes.end(), node) - nodes.begin();
  return rows.at(row + 1, k);
}

void readNodeDisplacementRows(const ProblemDescription& problem, NodeDisplacementRows& displacements,
                              int32_t channel) {
  // Its pages are never touched: asking costs no memory.
  std::free(allocateTableMemory(problem.nodeCount, problem.dofPerNode, sizeof(double), TableFill::sparse));
  displacements.nodes.clear();
  for (int32_t node = 1; node <= problem.nodeCount; ++node) {
    if (nodeHasValues(problem, node)) displacements.nodes.push_back(node);
  }
  createTable(displacements.rows, static_cast<int64_t>(displacements.nodes.size()), problem.dofPerNode);
  readNodeDisplacementRows(problem.nodeCount, problem.dofPerNode, displacements.nodes, displacements.rows, channel);
}

void releaseNodeDisplacementRows(NodeDisplacementRows& displacements) {
  releaseTable(displacements.rows);
  displacements.nodes = {};
}

}  // namespace vardo

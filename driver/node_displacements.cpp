/*
 * Keeps displacements for just the nodes with values: the list of those nodes is built first,
 * sizes the table and tells the reader which rows to keep.
 */
#include "driver/node_displacements.h"

#include <algorithm>
#include <cstdlib>

#include "datafiles/step_files.h"
#include "driver/equation_numbering.h"

namespace vardo {

int64_t NodeDisplacementRows::rowOf(int32_t node) const {
  // The search needs `nodes` sorted, which the counting loop below ensures. With nodes 3, 7 and 9,
  // node 7 lies at offset 1 and gives row 2; an absent node 8 would give row 3, which is node 9's.
  return std::lower_bound(nodes.begin(), nodes.end(), node) - nodes.begin() + 1;
}

void readValueNodeDisplacements(const ProblemDescription& problem, NodeDisplacementRows& displacements,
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

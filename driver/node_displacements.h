// The displacements of the nodes with values, the only ones the assembly
// uses (their node-value terms): u.UNF holds every node's, and only these
// rows are kept (1% of the nodes in a large model).
#pragma once

#include <cstdint>
#include <vector>

#include "datafiles/table.h"
#include "description/problem_description.h"

namespace vardo {

struct NodeDisplacementRows {
  std::vector<int32_t> nodes;  // the nodes with values, ascending
  Table<double> rows;          // nodes.size() x dofPerNode: row r is nodes[r - 1]'s

  // The row of `node`, which must be among `nodes`.
  int64_t rowOf(int32_t node) const;
};

// Reads u.UNF for the nodes with values. The run still fails where the
// table of every node's displacements could not be had (41, 179), as it
// always has and as the checker of a case foresees: that table is asked
// for and given back untouched. Then the failures of the read of u.UNF.
void readValueNodeDisplacements(const ProblemDescription& problem, NodeDisplacementRows& displacements,
                                int32_t channel);

void releaseNodeDisplacementRows(NodeDisplacementRows& displacements);

}  // namespace vardo

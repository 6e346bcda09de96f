// The right-hand-side vector of a load step and its largest magnitude.
#pragma once

#include <cstdint>

#include "description/problem_description.h"
#include "driver/element_table.h"
#include "driver/node_displacements.h"

namespace vardo {

// The tables of a step that the assembly reads and fills.
struct StepTables {
  Table<int32_t> nodeElements;     // nodeCount x slotsPerNode element numbers
  Table<float> nodeLoads;          // nodeCount x dofPerNode applied loads
  Table<double> rhs;               // equationCount x 1
  NodeDisplacementRows nodeDisplacements;  // only with node values
};

// For every free degree of freedom: its load minus the signed element forces
// along it, then the node-value terms. Element records are read from the
// direct-access channel; a record that cannot be read prints its line on the
// console and ends that node's slots. The limits choose how el.unf is read
// (a test lowers them); the result is the same whichever way is taken.
void assembleRhs(const ProblemDescription& problem, StepTables& tables, int32_t elementChannel,
                 const ElementTableLimits& limits = {});

// The largest magnitude of rhs, each entry rounded to real32 first; NaN
// entries never count.
float computeBmax(const Table<double>& rhs);

}  // namespace vardo

// Equation numbers of the degrees of freedom, and the node value-row test.
//
// Equations are numbered 1, 2, 3 ... over the degrees of freedom whose code
// is 0, node by node in ascending order and, within a node, degree of freedom
// 1 first. The numbering is derived once per run (deriveEquationNumbering),
// after which equationNumbersOfNode answers without scanning the earlier
// nodes.
#pragma once

#include <cstdint>

#include "description/problem_description.h"

namespace vardo {

// One pass over nodeCodes: fills problem.freeBeforeNode. Call again after
// nodeCodes changes. Table creation failures end the run (41, 179).
void deriveEquationNumbering(ProblemDescription& problem);

// The number of degrees of freedom with code 0.
int64_t freeDegreeCount(const ProblemDescription& problem);

// The equation numbers of the node's degrees of freedom 1 to dofPerNode in
// one pass, into numbers[0 .. dofPerNode - 1], 0 where the code is not 0;
// node from 1 to nodeCount.
void equationNumbersOfNode(const ProblemDescription& problem, int32_t node, int32_t* numbers);

// True when some value of the node's row of nodeValues is not equal to 0.0
// (-0.0 equals 0.0; a NaN does not).
bool nodeHasValues(const ProblemDescription& problem, int32_t node);

}  // namespace vardo

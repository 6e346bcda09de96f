/*
 * Releases the three tables a problem description owns, leaving its other fields untouched.
 */
#include "description/problem_description.h"

namespace vardo {

void releaseProblemTables(ProblemDescription& problem) {
  releaseTable(problem.nodeCodes);
  releaseTable(problem.nodeValues);
  releaseTable(problem.freeBeforeNode);
}

}  // namespace vardo

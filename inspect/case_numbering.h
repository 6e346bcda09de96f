// A case's description read whole with the run's reader and numbered with
// the run's equation numbering, so that an equation of a right-hand side
// can be shown with its node and degree of freedom.
#pragma once

#include <cstdint>
#include <string>

#include "description/problem_description.h"

namespace vardo::inspect {

struct CaseNumbering {
  bool known = false;
  std::string note;         // why it is not known, when it is not
  std::string fullPath;     // the description read
  ProblemDescription problem;
  CaseNumbering() = default;
  CaseNumbering(const CaseNumbering&) = delete;
  CaseNumbering& operator=(const CaseNumbering&) = delete;
  ~CaseNumbering() { releaseProblemTables(problem); }
  int64_t freeDegrees() const;
};

// Reads the file (COMNEL.DAT or a copy of it) on the channel and numbers
// its equations; `known` false with the note when the run's reader refuses
// it or it is missing.
void loadCaseNumbering(CaseNumbering& numbering, const std::string& descriptionPath, int32_t channel = 2);

// The COMNEL.DAT of a directory ("" or "." for the current one), given as a
// name relative to where the inspector runs, so that a working directory
// of any length works as it does for a run.
std::string descriptionIn(const std::string& directory);

struct EquationPlace {
  int32_t node = 0;  // 0: no degree of freedom owns the equation
  int32_t dof = 0;
};

// The node and degree of freedom of equation 1, 2, ..., by the run's
// numbering.
EquationPlace placeOfEquation(const ProblemDescription& problem, int64_t equation);

// Calls visit(equation, node, dof) for every equation owned by a degree of
// freedom, node by node; numbers is scratch for a node's equation numbers.
template <class Visit>
void forEachEquation(const ProblemDescription& problem, Visit&& visit);

}  // namespace vardo::inspect

#include "driver/equation_numbering.h"
#include <vector>

namespace vardo::inspect {

template <class Visit>
void forEachEquation(const ProblemDescription& problem, Visit&& visit) {
  const int32_t dofs = static_cast<int32_t>(problem.nodeCodes.columns);
  if (problem.freeBeforeNode.data == nullptr || dofs <= 0) return;
  std::vector<int32_t> numbers(static_cast<size_t>(dofs));
  for (int32_t node = 1; node <= problem.nodeCodes.rows; ++node) {
    equationNumbersOfNode(problem, node, numbers.data());
    for (int32_t dof = 1; dof <= dofs; ++dof) {
      if (numbers[dof - 1] != 0) visit(int64_t{numbers[dof - 1]}, node, dof);
    }
  }
}

}  // namespace vardo::inspect

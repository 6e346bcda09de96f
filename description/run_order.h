// The order in which a run meets its files and tables: one list, followed
// by the run's main sequence and by the case checker alike, so that the
// first fault the checker lists is the failure the run reports.
#pragma once

#include <array>

namespace vardo {

enum class RunStep {
  lockDirectory,          // another run in the directory: 30
  readDescription,        // COMNEL.DAT, every group (24, 59, 64, 68; tables 41, 179)
  numberEquations,        // freeBeforeNode (41, 179)
  checkEquationCount,     // 69; COMNEL.DAT closes
  readStepNumber,         // TEMP.DAT
  createStepTables,       // nodeElements, nodeLoads, rhs (41, 179)
  readNodeElements,       // nei.unf
  readStepLoads,          // the load-step file, unless the step is 0
  openElementFile,        // el.unf with the record length of dofPerNode (37)
  readNodeDisplacements,  // u.UNF, only with node values (table 41, 179)
  assemble,               // element records: a read failure line, never a failure
  writeRhs,               // b.UNF (47, 38)
  writeDescription,       // COMNEL.DAT rewritten (47, 38)
};

inline constexpr std::array kRunOrder = {
    RunStep::lockDirectory,    RunStep::readDescription,  RunStep::numberEquations,
    RunStep::checkEquationCount, RunStep::readStepNumber, RunStep::createStepTables,
    RunStep::readNodeElements, RunStep::readStepLoads,    RunStep::openElementFile,
    RunStep::readNodeDisplacements, RunStep::assemble,    RunStep::writeRhs,
    RunStep::writeDescription,
};

}  // namespace vardo

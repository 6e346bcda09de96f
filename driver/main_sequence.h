// The program's one main sequence.
#pragma once

namespace vardo {

// Installs the console event handler, runs the main sequence once and ends
// the run. Never returns normally (endRun or failRun end the process).
int runProgram();

}  // namespace vardo

// The program's one main sequence.
#pragma once

#include "description/problem_description.h"

namespace vardo {

// Steps 1 to 16 of a run over the given description, in the current
// directory: banner, description, step files, assembly, b.UNF, COMNEL.DAT,
// BMAX line. Failures end the run through failRun.
void runMainSequence(ProblemDescription& problem);

// Reads the environment settings (a bad value ends the run with 70 before
// anything else), installs the console event handler, runs the main
// sequence once and ends the run. Never returns normally (endRun or failRun end the process).
int runProgram();

}  // namespace vardo

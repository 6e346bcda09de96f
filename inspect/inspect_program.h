// vardo-inspect: dump the binary files of a case, compare two results, and
// check a case before a run, with the run's own readers.
#pragma once

#include <string>
#include <vector>

namespace vardo::inspect {

// The whole program: the exit status for the arguments (without the
// program's name).
int runInspect(const std::vector<std::string>& arguments);

}  // namespace vardo::inspect

// The test program as its own child (runInChild, see test_child.cpp): what
// the support and the tests' main need of it.
#pragma once

#include <string>

namespace vardo::testing {

// True in a test program started by runInChild.
bool isTestChild();

// In a child whose test ended without reaching the call it was started
// for: says so on the standard error; the exit status to end with.
int endTestChild();

// The path of the next scratch directory of the test now running: in a
// child, the parent's directory of the same rank (removeAtEnd false when it
// exists); elsewhere a fresh one (makeScratchDirectory).
std::string claimScratchDirectory(bool& removeAtEnd);

// Each system's own: a new empty directory under the temporary directory,
// and the path of the running test program.
std::string makeScratchDirectory();
std::string testProgramPath();

}  // namespace vardo::testing

// Calling the run's own procedures from the inspector. Each call goes
// through failureOf (textio/failure_end.h): a failure that would end a run
// comes back as the report the run would write, so that the inspector reads
// every file by exactly the rules of a run and goes on.
#pragma once

#include <string>

#include "textio/failure.h"
#include "textio/failure_end.h"

namespace vardo::inspect {

// The byte order of binary files: every one big-endian with --big-endian,
// otherwise the VARDO_BIG_ENDIAN setting as a run reads it. False with the
// message when the setting cannot be taken (a run would fail with 70).
bool setUpByteOrder(bool allBigEndian, std::string& message);

// "failure 29: file not found, unit 2, file /case/nei.unf"
std::string failureLine(const FailureReport& report);

}  // namespace vardo::inspect

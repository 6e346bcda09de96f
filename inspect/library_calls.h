// Calling the run's own procedures from the inspector. A failure that would
// end a run comes back here as the report the run would write, so that the
// inspector reads every file by exactly the rules of a run and goes on.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "textio/failure.h"

namespace vardo::inspect {

struct LibraryFailure {
  FailureReport report;
};

// Makes failRun throw LibraryFailure. Call once before any library call.
void catchLibraryFailures();

// Runs the call; the report of its failure, or nothing when it succeeds.
template <class Call>
std::optional<FailureReport> failureOf(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const LibraryFailure& failure) {
    return failure.report;
  }
  return std::nullopt;
}

// The byte order of binary files: every one big-endian with --big-endian,
// otherwise the VARDO_BIG_ENDIAN setting as a run reads it. False with the
// message when the setting cannot be taken (a run would fail with 70).
bool setUpByteOrder(bool allBigEndian, std::string& message);

// "failure 29: file not found, unit 2, file /case/nei.unf"
std::string failureLine(const FailureReport& report);

}  // namespace vardo::inspect

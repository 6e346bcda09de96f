// How a failure ends: the process, or the one call that asked for its report.
//
// A run ends at its first failure: failRun writes the report, closes every
// channel and ends the process. The case checker and the fuzz harnesses call
// the run's own procedures, so that they read every file by exactly the rules
// of a run, and go on after a failure. They make each such call through
// failureOf: inside it, failRun closes every channel and unwinds the call
// back to failureOf, which returns the report the run would have written.
// Outside failureOf a failure ends the process, as in a run.
//
// Why unwinding, and not a child process per call or a status returned by
// every layer: the checker makes many small calls on a case (every open,
// every record, every table), and a check must stay fast; a status through
// every procedure of the run would rework the whole run for one caller.
// Unwinding leaves the run's code as it stands, under a contract that every
// procedure failRun can be reached from holds:
//  - One type is unwound, and it is thrown and caught in failure_end.cpp
//    alone. No layer catches it, nor anything broader (no catch (...)).
//  - What a procedure owns on the way is held in objects that free themselves
//    (tables, buffers, strings); there is no noexcept and no destructor that
//    can fail between failRun and failureOf.
//  - Global state stays consistent: failRun closes every channel before it
//    unwinds, so the channel table is empty again, and the next call opens
//    what it needs afresh.
#pragma once

#include <optional>
#include <type_traits>

#include "textio/failure.h"

namespace vardo {

// The calling side of failureOf: runs call(context) with failures unwinding
// back here.
std::optional<FailureReport> reportOfCall(void (*call)(void* context), void* context);

// Runs the call; the report of its failure, or nothing when it succeeds.
// Calls may be nested: a failure ends the innermost.
template <class Call>
std::optional<FailureReport> failureOf(Call&& call) {
  using CallType = std::remove_reference_t<Call>;
  return reportOfCall([](void* context) { (*static_cast<CallType*>(context))(); },
                      const_cast<std::remove_const_t<CallType>*>(&call));
}

// For failRun: whether a call of this thread asked for the report of its
// failure, and the end of that call (the channels already closed).
bool failureEndsCall();
[[noreturn]] void endCallWithFailure(const FailureReport& report);

}  // namespace vardo

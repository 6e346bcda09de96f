#include "textio/failure_end.h"

#include <utility>

namespace vardo {
namespace {

// The one type unwound: thrown and caught in this file alone.
struct FailureUnwinding {
  FailureReport report;
};

// Calls of this thread inside failureOf. The console event thread ends the
// process as a run does, whatever the main thread is calling.
thread_local int callsAskingForReport = 0;

struct AskingForReport {
  AskingForReport() { ++callsAskingForReport; }
  ~AskingForReport() { --callsAskingForReport; }
  AskingForReport(const AskingForReport&) = delete;
  AskingForReport& operator=(const AskingForReport&) = delete;
};

}  // namespace

std::optional<FailureReport> reportOfCall(void (*call)(void* context), void* context) {
  AskingForReport asking;
  try {
    call(context);
  } catch (FailureUnwinding& failure) {
    return std::move(failure.report);
  }
  return std::nullopt;
}

bool failureEndsCall() { return callsAskingForReport > 0; }

[[noreturn]] void endCallWithFailure(const FailureReport& report) { throw FailureUnwinding{report}; }

}  // namespace vardo

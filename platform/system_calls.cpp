/*
 * Counts system calls by kind and decides which of them a test makes fail. plannedRefusal, asked
 * ahead of a call, reads the one shared record that the ForTesting functions fill. With no hook
 * and no planned failure it counts the call and returns no error.
 */
#include "platform/system_calls.h"

#include <atomic>

namespace vardo {
namespace {

// memoryAdvice has to stay the last kind: one added after it would index past the counts.
constexpr int kKinds = static_cast<int>(SystemCall::memoryAdvice) + 1;

// Test-only state: nothing here is set in a normal run.
struct PlannedFailures {
  SystemCallHook hook;
  std::atomic<int64_t> counts[kKinds] = {};
  SystemCall kind = SystemCall::any;
  int64_t failAt = 0;  // count of the kind at which to fail; 0 = none
  platform::SystemError error;
  bool andLater = false;
};
PlannedFailures planned;

}  // namespace

namespace platform {

SystemError plannedRefusal(SystemCall kind) {
  // Counted before any refusal, so refused calls count too.
  planned.counts[static_cast<int>(SystemCall::any)]++;
  planned.counts[static_cast<int>(kind)]++;
  if (planned.hook) {
    if (SystemError error = planned.hook(kind)) return error;
  }
  if (planned.failAt > 0 && (planned.kind == kind || planned.kind == SystemCall::any)) {
    int64_t count = planned.counts[static_cast<int>(planned.kind)].load();
    if (count == planned.failAt || (planned.andLater && count > planned.failAt)) return planned.error;
  }
  return {};
}

}  // namespace platform

void setSystemCallHookForTesting(SystemCallHook hook) { planned.hook = std::move(hook); }

void failSystemCallForTesting(SystemCall kind, int64_t nth, platform::SystemError error,
                              bool andLater) {
  planned.kind = kind;
  // Relative to the calls so far: after 5 writes, nth 1 gives 6, the number the next write gets.
  planned.failAt = planned.counts[static_cast<int>(kind)].load() + nth;
  planned.error = error;
  planned.andLater = andLater;
}

void clearSystemCallFailuresForTesting() {
  planned.hook = nullptr;
  planned.failAt = 0;
  planned.andLater = false;
  for (auto& count : planned.counts) count = 0;
}

int64_t systemCallCountForTesting(SystemCall kind) {
  return planned.counts[static_cast<int>(kind)].load();
}

}  // namespace vardo

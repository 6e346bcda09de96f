#include "textio/console_events.h"

#include <pthread.h>

#include <cstdlib>
#include <new>
#include <thread>

#include "textio/failure.h"

namespace vardo {
namespace {

// control-C ends with 130, the usual status of an interrupted program, so
// that a script never takes an interrupted run for a finished one.
// A termination request ends with 128 + 15, as a process killed by it would.
constexpr ConsoleEvent kConsoleEvents[] = {
    {SIGINT, "control-C event", 130},
    {SIGQUIT, "control-BREAK event", 1},
    {SIGHUP, "window-CLOSE event", 2},
    {SIGTERM, "termination request", 143},
};

sigset_t consoleSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const auto& event : kConsoleEvents) sigaddset(&set, event.signalNumber);
  return set;
}

[[noreturn]] void handleConsoleEvent(const ConsoleEvent& event) {
  FailureReport report;
  report.number = kConsoleEvent;
  report.severity = "error";
  report.detailText = event.cause;
  try {
    emitReportText(formatReport(report, false));
  } catch (const std::bad_alloc&) {
    emitReportText("200\r\n");
  }
  closeChannelsForEnd(ClosingReason::consoleEvent);
  std::_Exit(event.exitStatus);
}

void waitForConsoleEvents() {
  sigset_t set = consoleSignals();
  for (;;) {
    int signalNumber = 0;
    if (sigwait(&set, &signalNumber) != 0) continue;
    if (const ConsoleEvent* event = consoleEventFor(signalNumber)) handleConsoleEvent(*event);
  }
}

}  // namespace

const ConsoleEvent* consoleEventFor(int signalNumber) {
  for (const auto& event : kConsoleEvents) {
    if (event.signalNumber == signalNumber) return &event;
  }
  return nullptr;
}

void installConsoleEventHandler() {
  sigset_t set = consoleSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(waitForConsoleEvents).detach();
}

}  // namespace vardo

#include "platform/console_events.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>

#include "platform/system_calls.h"

namespace vardo::platform {
namespace {

// control-C (SIGINT), control-BREAK (SIGQUIT), the console window closed
// (SIGHUP) and the termination request (SIGTERM). control-C ends with 130,
// the usual status of an interrupted program, so that a script never takes
// an interrupted run for a finished one; a termination request ends with
// 128 + 15, as a process killed by it would.
struct EventSignal {
  int signalNumber;
  ConsoleEvent event;
  int exitStatus;
};
constexpr EventSignal kEventSignals[] = {
    {SIGINT, ConsoleEvent::controlC, 130},
    {SIGQUIT, ConsoleEvent::controlBreak, 1},
    {SIGHUP, ConsoleEvent::windowClose, 2},
    {SIGTERM, ConsoleEvent::terminationRequest, 143},
};

// A signal that the parent set to be ignored (nohup ignores SIGHUP, a shell
// ignores SIGINT and SIGQUIT in a background job) stays ignored: the parent
// chose that the run go on through it. Read before anything is blocked.
bool ignoredByParent(int signalNumber) {
  struct sigaction action {};
  return sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// The signals that end the run: those of the events that were not ignored
// when the run started. A blocked signal is never discarded, even one set
// to be ignored, so an ignored one must stay out of the waited set.
sigset_t eventSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const auto& entry : kEventSignals) {
    if (!ignoredByParent(entry.signalNumber)) sigaddset(&set, entry.signalNumber);
  }
  return set;
}

void waitForEvents(ConsoleEventHandler handler, sigset_t set) {
  for (;;) {
    int signalNumber = 0;
    if (sigwait(&set, &signalNumber) != 0) continue;
    for (const auto& entry : kEventSignals) {
      if (entry.signalNumber == signalNumber) handler(entry.event);
    }
  }
}

}  // namespace

int consoleEventExitStatus(ConsoleEvent event) {
  for (const auto& entry : kEventSignals) {
    if (entry.event == event) return entry.exitStatus;
  }
  return 1;
}

// The signals are blocked in the calling thread, and so in every thread
// started after it, and taken only by the waiting thread. Ignored ones are
// left as they are.
SystemError installConsoleEventHandler(ConsoleEventHandler handler) {
  const sigset_t set = eventSignals();
  bool anyEvent = false;
  for (const auto& entry : kEventSignals) anyEvent = anyEvent || sigismember(&set, entry.signalNumber) == 1;
  if (!anyEvent) return {};
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &set, &previous);
  // A thread that cannot be had leaves the signals as they were, so that
  // each event still ends the run the system's way.
  SystemError refused = plannedRefusal(SystemCall::consoleEvents);
  if (!refused) {
    try {
      std::thread(waitForEvents, handler, set).detach();
    } catch (const std::system_error& error) {
      refused = {error.code().value()};
    }
  }
  if (refused) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return refused;
}

}  // namespace vardo::platform

// Console events: control-C (SIGINT), control-BREAK (SIGQUIT), the console
// window closed (SIGHUP), and the termination request (SIGTERM) that batch
// schedulers and timeouts send, which ends a run the same way.
#pragma once

#include <csignal>

namespace vardo {

struct ConsoleEvent {
  int signalNumber;
  const char* cause;  // what the report says the run aborts due to
  int exitStatus;
};

// The event that a signal stands for; nullptr for other signals, which keep
// the system's default handling.
const ConsoleEvent* consoleEventFor(int signalNumber);

// Blocks the four signals in the calling thread (and so in every thread
// started after it) and starts the thread that waits for them. On an event
// that thread writes the report of 200, closes the channels not in use and
// ends the process with the event's status. Call first thing in main.
void installConsoleEventHandler();

}  // namespace vardo

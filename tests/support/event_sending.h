// Test support: console events sent to the test program itself, the way
// each system delivers them, for tests that end a run in a child
// (runInChild) on an event.
#pragma once

#include "platform/console_events.h"

namespace vardo::testing {

// Sends the event to this process and returns; the process's handling of it
// (the installed handler on a thread of its own, or the system's default)
// may still be under way. POSIX: the event's signal (SIGINT, SIGQUIT,
// SIGHUP, SIGTERM). Windows: a new thread of this process started at the
// system's routine that a console starts in each of its processes for an
// event (CtrlRoutine): it calls the handlers in the order the system keeps
// them, the default one last. Windows has no termination request to send.
void sendConsoleEventToThisProcess(platform::ConsoleEvent event);

}  // namespace vardo::testing

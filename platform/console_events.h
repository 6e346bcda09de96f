// Console events: control-C, control-BREAK, the console window closed, and
// the termination request that batch schedulers and timeouts send.
#pragma once

#include "platform/system_error.h"

namespace vardo::platform {

enum class ConsoleEvent { controlC, controlBreak, windowClose, terminationRequest };

// The exit status that a run stopped by the event leaves on this system.
int consoleEventExitStatus(ConsoleEvent event);

// From now on each event calls the handler on a thread of its own (not the
// main thread), which is expected to end the process. Call first thing,
// before any other thread starts. An error tells that events cannot be
// waited for; the system's default handling then applies. An event that
// was ignored when the process started (set so by its parent) stays
// ignored on both systems; on Windows only control-C can be.
using ConsoleEventHandler = void (*)(ConsoleEvent event);
SystemError installConsoleEventHandler(ConsoleEventHandler handler);

}  // namespace vardo::platform

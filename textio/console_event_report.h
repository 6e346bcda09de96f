// The end of a run by a console event: control-C, control-BREAK, the
// console window closed, or the termination request that batch schedulers
// and timeouts send.
#pragma once

namespace vardo {

// From now on a console event writes the report of 200 where reports go,
// closes the channels (only their new files are removed: the main thread
// may be inside any channel operation) and ends the process with the
// event's status. Call first thing in the run, before any other thread
// starts.
void endRunOnConsoleEvents();

}  // namespace vardo

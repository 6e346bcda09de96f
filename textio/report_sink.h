// Where failure reports go: the standard error, or the report file instead
// of it, and the report log besides, as the run's settings say.
#pragma once

#include <cstddef>

namespace vardo {

// Sends one whole report (system line, message line, call-chain listing, or
// a console-event line). Each destination receives it in one append. A log
// or report file that cannot be opened or written never loses the report:
// it then goes to the standard error, followed by a line naming the
// trouble. Uses no heap, so that the report of last resort gets through.
void sendReport(const char* data, size_t size);

}  // namespace vardo

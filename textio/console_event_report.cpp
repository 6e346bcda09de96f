#include "textio/console_event_report.h"

#include <new>
#include <system_error>

#include "platform/console_events.h"
#include "platform/process_end.h"
#include "textio/failure.h"

namespace vardo {
namespace {

// What the report says the run aborts due to.
const char* eventCause(platform::ConsoleEvent event) {
  switch (event) {
    case platform::ConsoleEvent::controlC:
      return "control-C event";
    case platform::ConsoleEvent::controlBreak:
      return "control-BREAK event";
    case platform::ConsoleEvent::windowClose:
      return "window-CLOSE event";
    case platform::ConsoleEvent::terminationRequest:
      return "termination request";
  }
  return "console event";
}

void endRunOnEvent(platform::ConsoleEvent event) {
  FailureReport report;
  report.number = kConsoleEvent;
  report.severity = "error";
  report.detailText = eventCause(event);
  try {
    emitReportText(formatReport(report, false));
  } catch (const std::bad_alloc&) {
    emitReportText("200\r\n");
  }
  closeChannelsForEnd(ClosingReason::consoleEvent);
  platform::endProcess(static_cast<uint32_t>(platform::consoleEventExitStatus(event)));
}

}  // namespace

void endRunOnConsoleEvents() {
  // A run whose events cannot be waited for stops here, with the system's
  // error uncaught.
  if (platform::SystemError error = platform::installConsoleEventHandler(&endRunOnEvent)) {
    throw std::system_error(static_cast<int>(error.code), std::system_category());
  }
}

}  // namespace vardo

#include "textio/console_event_report.h"

#include <new>
#include <string>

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
  // Where events cannot be waited for (no thread to be had under a process
  // limit), the run goes on without: an event then ends it as the system
  // does by default, at once and without its report, as a kill does. A
  // line where reports go says so.
  if (platform::SystemError error = platform::installConsoleEventHandler(&endRunOnEvent)) {
    emitReportText(std::string(kReportTag) + ": console events cannot be handled (" +
                   platform::systemErrorText(error) + "): an event ends the run at once, without its report" +
                   kReportLineEnd);
  }
}

}  // namespace vardo

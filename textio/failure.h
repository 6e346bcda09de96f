// Failure reports and the end of a run.
//
// Every failure of the program is a number. The part that meets one fills a
// FailureReport and hands it to failRun, which writes the report, closes every
// open channel and ends the process. Nothing is retried, and nothing is thrown
// but the end of a call made through failureOf (textio/failure_end.h), which
// every layer lets pass.
#pragma once

#include <cstdint>
#include <string>

#include "platform/failure_numbers.h"
#include "platform/system_error.h"

namespace vardo {


inline constexpr int32_t kNoChannel = INT32_MIN;

struct FailureReport {
  int32_t number = 0;
  const char* severity = "severe";   // "error" for console events
  int32_t channel = kNoChannel;      // the channel involved, if any
  std::string fileName;              // full path of the channel's file
  platform::SystemError systemError; // the system's refusal, if any
  const char* systemText = nullptr;  // a system line of the program's own, in place of the system's
  // Numbers filled into texts that carry more than a channel and a file
  // (68, 69) and the text of a setting (70) or the cause of a console event
  // (200: "control-C event", "termination request").
  int64_t detail1 = 0;
  int64_t detail2 = 0;
  std::string detailText;
};

// The tag that opens every report line and system line.
inline constexpr const char* kReportTag = "vardo";

// Every line the program writes ends with CR LF, report lines included.
inline constexpr const char* kReportLineEnd = "\r\n";

// The message text of a report, placeholders filled ("file not found, unit 2,
// file /run/nei.unf").
std::string failureText(const FailureReport& report);

// All lines of a report (system line, message line, call-chain listing), each
// ended with CR LF.
std::string formatReport(const FailureReport& report, bool withCallChain);

// Writes the report, closes every open channel (their new contents are
// discarded) and ends the process with the failure's exit status
// (platform/process_end.h). Inside failureOf it closes every channel and ends
// that call instead, writing nothing.
[[noreturn]] void failRun(const FailureReport& report);

// Shorthand for failures that name no channel (41, 179).
[[noreturn]] void failRun(int32_t number);

// The normal end: closes every open channel and exits with status 0.
[[noreturn]] void endRun();

// How the channel layer is asked to close its channels on the way out.
enum class ClosingReason {
  normalEnd,     // endRun: close normally
  failure,       // failRun: discard what a channel was about to put in place
  consoleEvent,  // console event thread: only remove the new files; the main
                 // thread may be inside any channel operation
};
using ChannelCloser = void (*)(ClosingReason);

// The channel layer registers itself here; the end of a run calls it.
void setChannelCloser(ChannelCloser closer);
void closeChannelsForEnd(ClosingReason reason);

// Sends a report to where the run's settings say (textio/report_sink.h):
// the one place that writes report lines.
void emitReportText(const std::string& text);

// Test seam: pretend that the report text cannot get memory.
void setReportMemoryShortForTesting(bool short_);

}  // namespace vardo

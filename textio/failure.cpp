/*
 * Builds the text of a failure report and carries out the end of a run. failRun first asks whether
 * its thread is inside failureOf: if so it closes the channels and unwinds that call, otherwise it
 * sends the text from formatReport, closes the channels and ends the process. formatReport takes
 * its message from failureText, which words a few numbers itself and looks the others up in a
 * table. The closer and the test flag are atomic because the console event thread also formats a
 * report and closes channels.
 */
#include "textio/failure.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/process_end.h"
#include "textio/call_chain_listing.h"
#include "textio/failure_end.h"
#include "textio/report_sink.h"
#include "textio/run_settings.h"

namespace vardo {
namespace {

// Null until a closer is registered; until then closeChannelsForEnd does nothing.
std::atomic<ChannelCloser> channelCloser{nullptr};
std::atomic<bool> reportMemoryShort{false};

struct FailureTextEntry {
  int32_t number;
  const char* text;  // %d: channel, %s: full path
};

// Filled in by fillChannelText, not printf: only %d and %s are replaced, in any order, and a text
// may have neither, as 41 and 179 do.
constexpr FailureTextEntry kFailureTexts[] = {
    {9, "permission to access file denied, unit %d, file %s"},
    {22, "input record too long, unit %d, file %s"},
    {24, "end-of-file during read, unit %d, file %s"},
    {25, "record number outside range, unit %d, file %s"},
    {29, "file not found, unit %d, file %s"},
    {30, "open failure, unit %d, file %s"},
    {36, "attempt to access non-existent record, unit %d, file %s"},
    {37, "inconsistent record length, unit %d, file %s"},
    {38, "error during write, unit %d, file %s"},
    {39, "error during read, unit %d, file %s"},
    {41, "insufficient virtual memory"},
    {42, "no such device, unit %d, file %s"},
    {43, "file name specification error, unit %d, file %s"},
    {47, "write to READONLY file, unit %d, file %s"},
    {59, "list-directed I/O syntax error, unit %d, file %s"},
    {64, "input conversion error, unit %d, file %s"},
    {67, "input statement requires too much data, unit %d, file %s"},
    {179, "Cannot allocate array - overflow on array size calculation."},
};

// The report of last resort: the number alone, built without the heap.
void emitNumberOnly(int32_t number) {
  // The longest number, -2147483648, takes 11 characters; with CR LF and the terminating zero that
  // makes 14 bytes.
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, "%d\r\n", number);
  if (length > 0) sendReport(digits, static_cast<size_t>(length));
}

std::string fillChannelText(const char* format, const FailureReport& report) {
  std::string text;
  // Only the format is scanned, so a percent sign inside a file name is copied as it stands. At
  // the format's last character p[1] is the terminating zero, which matches neither letter.
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      text += std::to_string(report.channel);
      ++p;
    } else if (p[0] == '%' && p[1] == 's') {
      text += report.fileName;
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

}  // namespace

std::string failureText(const FailureReport& report) {
  switch (report.number) {
    case kNodeIndexOutOfRange:
      return "node index " + std::to_string(report.detail1) + " outside 1 to " +
             std::to_string(report.detail2) + ", unit " + std::to_string(report.channel) +
             ", file " + report.fileName;
    case kEquationCountTooSmall:
      return "equation count " + std::to_string(report.detail1) + " below " +
             std::to_string(report.detail2) + " free degrees of freedom, unit " +
             std::to_string(report.channel) + ", file " + report.fileName;
    case kInvalidSetting:
      return "invalid value for setting " + report.detailText;
    case kConsoleEvent:
      return "program aborting due to " + report.detailText;
    default:
      break;
  }
  for (const auto& entry : kFailureTexts) {
    if (entry.number == report.number) return fillChannelText(entry.text, report);
  }
  return "unknown failure, unit " + std::to_string(report.channel) + ", file " + report.fileName;
}

std::string formatReport(const FailureReport& report, bool withCallChain) {
  // Thrown before any text is built, so failRun takes the same path as in a real shortage of
  // memory.
  if (reportMemoryShort.load()) throw std::bad_alloc();
  std::string text;
  if (report.systemText != nullptr || report.systemError) {
    text += kReportTag;
    text += ": ";
    text += report.systemText != nullptr ? report.systemText : platform::systemErrorText(report.systemError);
    text += kReportLineEnd;
  }
  text += kReportTag;
  text += ": ";
  text += report.severity;
  text += " (";
  text += std::to_string(report.number);
  text += "): ";
  text += failureText(report);
  text += kReportLineEnd;
  if (withCallChain) text += callChainListing();
  return text;
}

void setChannelCloser(ChannelCloser closer) { channelCloser.store(closer); }

void closeChannelsForEnd(ClosingReason reason) {
  // Loaded once, so that the pointer tested is also the pointer called, even if another thread
  // registers a closer in between.
  ChannelCloser closer = channelCloser.load();
  if (closer != nullptr) closer(reason);
}

void setReportMemoryShortForTesting(bool short_) { reportMemoryShort.store(short_); }

[[noreturn]] void failRun(const FailureReport& report) {
  if (failureEndsCall()) {
    closeChannelsForEnd(ClosingReason::failure);
    // This throws, so nothing below runs for a call inside failureOf.
    endCallWithFailure(report);
  }
  try {
    // Severity is compared by content, not by pointer; a report marked "error" gets no call chain
    // whatever the setting says.
    bool withCallChain = std::strcmp(report.severity, "severe") == 0 && runSettings().callChain;
    emitReportText(formatReport(report, withCallChain));
  } catch (const std::bad_alloc&) {
    // For failure 24 this sends just "24" and CR LF; the channels are still closed and the exit
    // status stays the same.
    emitNumberOnly(report.number);
  }
  closeChannelsForEnd(ClosingReason::failure);
  platform::endProcess(platform::failureExitStatus(report.number));
}

[[noreturn]] void failRun(int32_t number) {
  FailureReport report;
  report.number = number;
  failRun(report);
}

[[noreturn]] void endRun() {
  closeChannelsForEnd(ClosingReason::normalEnd);
  platform::endProcess(0);
}

}  // namespace vardo

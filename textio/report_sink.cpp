#include "textio/report_sink.h"

#include <cstring>
#include <iterator>
#include <string>

#include "platform/standard_streams.h"
#include "platform/system_error.h"
#include "textio/failure.h"
#include "textio/run_settings.h"

namespace vardo {
namespace {

// Why a report could not go to a file: which file, at which step, and the
// system's error.
struct SinkTrouble {
  const char* kind = nullptr;  // "report log" or "report file"
  const char* path = nullptr;
  const char* step = nullptr;  // "open" or "write"
  platform::SystemError error;
};

// Appends the report to the file, creating it if missing.
bool appendReport(const char* kind, const std::string& path, const char* data, size_t size,
                  SinkTrouble& trouble) {
  bool opened = false;
  platform::SystemError error = platform::appendToFile(path.c_str(), data, size, opened);
  if (error) trouble = {kind, path.c_str(), opened ? "write" : "open", error};
  return !error;
}

// "vardo: cannot write report log /run/x.log: No space left on device", in
// one write and without the heap.
void writeTroubleLine(const SinkTrouble& trouble) {
  const char* texts[] = {kReportTag, ": cannot ", trouble.step, " ", trouble.kind, " ", trouble.path,
                         ": ", platform::systemErrorTextNoHeap(trouble.error), kReportLineEnd};
  static_assert(std::size(texts) <= platform::kMostLinePieces);
  platform::BytePiece pieces[std::size(texts)];
  for (size_t i = 0; i < std::size(texts); ++i) pieces[i] = {texts[i], std::strlen(texts[i])};
  platform::writeStandardErrorLine(pieces, static_cast<int>(std::size(pieces)));
}

// A report written past the file size limit or into a closed pipe must fail
// its write, not kill the process: the report would be lost and the exit
// status would no longer tell. The signals of such writes are held back in
// this thread while the report is written.
struct WriteSignalsHeldBack {
  platform::HeldWriteSignals held = platform::holdBackWriteSignals();
  WriteSignalsHeldBack() = default;
  ~WriteSignalsHeldBack() { platform::letGoWriteSignals(held); }
  WriteSignalsHeldBack(const WriteSignalsHeldBack&) = delete;
  WriteSignalsHeldBack& operator=(const WriteSignalsHeldBack&) = delete;
};

}  // namespace

void sendReport(const char* data, size_t size) {
  WriteSignalsHeldBack heldBack;
  const RunSettings& settings = runSettings();
  SinkTrouble troubles[2];
  size_t troubleCount = 0;
  bool onStandardError = false;
  if (!settings.quiet) {
    if (settings.reportFile.empty()) {
      platform::writeStandardErrorWhole(data, size);
      onStandardError = true;
    } else if (!appendReport("report file", settings.reportFile, data, size,
                             troubles[troubleCount])) {
      ++troubleCount;
    }
  }
  if (!settings.reportLog.empty() &&
      !appendReport("report log", settings.reportLog, data, size, troubles[troubleCount])) {
    ++troubleCount;
  }
  if (troubleCount > 0 && !onStandardError) platform::writeStandardErrorWhole(data, size);
  for (size_t i = 0; i < troubleCount; ++i) writeTroubleLine(troubles[i]);
}

void emitReportText(const std::string& text) { sendReport(text.data(), text.size()); }

}  // namespace vardo

/*
 * Formats the call chain of a failure report from frames that platform::activeCallFrames has
 * already resolved to names, addresses and lines. callChainListing finds the last reporting
 * routine among them, then has callChainLine lay out the frames after it under the title line.
 */
#include "textio/call_chain_listing.h"

#include <cstdio>
#include <vector>

#include "platform/call_chain.h"

namespace vardo {
namespace {

constexpr int kMaxCallLines = 20;

// Left-aligned in width columns; longer names are cut to the width.
void appendPadded(std::string& line, const std::string& text, size_t width) {
  std::string field = text.empty() ? std::string("Unknown") : text;
  if (field.size() > width) field.resize(width);
  line += field;
  line.append(width - field.size(), ' ');
}

bool isReportingRoutine(const std::string& routine) {
  return routine == "callChainListing" || routine == "formatReport" || routine == "failRun";
}

}  // namespace

// Fields start at columns 0, 19, 29, 48 and 60. callChainLine reaches the same starts with names
// of 17 and gaps of two blanks, so the two must change together.
std::string callChainTitleLine() {
  std::string line;
  appendPadded(line, "Image", 19);
  appendPadded(line, "PC", 10);
  appendPadded(line, "Routine", 19);
  appendPadded(line, "Line", 12);
  appendPadded(line, "Source", 19);
  return line;
}

std::string callChainLine(const std::string& image, unsigned long address,
                          const std::string& routine, long line,
                          const std::string& source) {
  std::string text;
  appendPadded(text, image, 17);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "  %08lX  ", address & 0xFFFFFFFFul);
  text += buffer;
  appendPadded(text, routine, 17);
  // A line of 0 or below counts as not known; both branches fill 14 characters, which keeps the
  // source column in place.
  if (line > 0) {
    std::snprintf(buffer, sizeof buffer, "  %10ld  ", line);
  } else {
    std::snprintf(buffer, sizeof buffer, "  %10s  ", "Unknown");
  }
  text += buffer;
  text += source.empty() ? std::string("Unknown") : source;
  return text;
}

std::string callChainListing() {
  // Room for the reporting routines and what called the program.
  std::vector<platform::CallFrame> frames = platform::activeCallFrames(kMaxCallLines + 16);
  if (frames.size() <= 1) return {};
  std::string listing = callChainTitleLine();
  listing += "\r\n";
  // The listing starts at the routine that met the failure, not inside the
  // reporting itself.
  size_t first = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (isReportingRoutine(frames[i].routine)) first = i + 1;
  }
  // When the last frame is itself a reporting routine, first equals frames.size() and the title
  // line is returned alone.
  for (size_t i = first; i < frames.size() && i < first + kMaxCallLines; ++i) {
    const platform::CallFrame& frame = frames[i];
    listing += callChainLine(frame.image, static_cast<unsigned long>(frame.address), frame.routine,
                             static_cast<long>(frame.line), frame.source);
    listing += "\r\n";
  }
  return listing;
}

}  // namespace vardo

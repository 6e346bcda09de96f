/*
 * Gathers lines in a string and hands them to stdout in blocks, while messages for stderr are
 * written at once; both take their line ends from the platform layer.
 */
#include "inspect/output.h"

#include <cstdio>

#include "platform/standard_streams.h"

namespace vardo::inspect {

void Output::line(std::string_view text) {
  buffer += text;
  buffer += platform::systemLineEnd();
  // Flushing at 1 MiB keeps a long listing from piling up in memory.
  if (buffer.size() >= (size_t{1} << 20)) flush();
}

void Output::flush() {
  if (!buffer.empty()) std::fwrite(buffer.data(), 1, buffer.size(), stdout);
  buffer.clear();
  std::fflush(stdout);
}

std::string withSystemLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += platform::systemLineEnd();
    else out += c;
  }
  return out;
}

void errorLine(const std::string& text) {
  std::fflush(stdout);
  const std::string line = "vardo-inspect: " + text + platform::systemLineEnd();
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vardo::inspect

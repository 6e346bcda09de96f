// Buffered lines on the standard output, and the inspector's own messages on
// the standard error; lines end as the system's text files have them.
#pragma once

#include <string>
#include <string_view>

namespace vardo::inspect {

struct Output {
  std::string buffer;
  ~Output() { flush(); }
  void line(std::string_view text);
  void flush();
};

// The text with each LF turned into the system's line end.
std::string withSystemLineEnds(std::string_view text);

// "vardo-inspect: TEXT" as a line on the standard error.
void errorLine(const std::string& text);

}  // namespace vardo::inspect

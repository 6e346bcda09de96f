// Buffered lines on the standard output.
#pragma once

#include <string>
#include <string_view>

namespace vardo::inspect {

struct Output {
  std::string buffer;
  ~Output() { flush(); }
  void line(std::string_view text) {
    buffer += text;
    buffer += '\n';
    if (buffer.size() >= (size_t{1} << 20)) flush();
  }
  void flush();
};

}  // namespace vardo::inspect

// The statement writer of free-form values: the lines of one write, built in
// memory, with fields of fixed width on lines of at most 80 columns and CR LF
// after each line. Handing the lines to a channel is the channel side's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/number_formatting.h"

namespace vardo {

inline constexpr int kLineWidth = 80;

// The state of one write statement to a text channel or the console.
struct FreeFormWrite {
  int32_t channel = 0;
  std::string out;         // the statement's lines, CR LF after each
  size_t lineStart = 0;    // where the current line begins in out
  bool lastWasNumber = false;
  bool anyValue = false;
};

void beginFreeFormWrite(FreeFormWrite& write, int32_t channel);
void writeValue(FreeFormWrite& write, int32_t value);
void writeValue(FreeFormWrite& write, float value);
void writeValue(FreeFormWrite& write, std::string_view text);

// Ends the last line and gives the statement's lines without writing them.
std::string_view finishFreeFormLines(FreeFormWrite& write);

}  // namespace vardo

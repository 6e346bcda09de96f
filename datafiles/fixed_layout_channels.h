// Fixed-layout statements on a channel or the console: the banner, and the
// text and label lines of the description file, one whole field per line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "textio/fixed_layout.h"

namespace vardo {

// Writes the items with the layout and ends the last line (CR LF).
// Failures: 47, 38.
void fixedLayoutWrite(int32_t channel, Layout layout, std::initializer_list<std::string_view> items);

// Fills each item from the next line: its width's characters as they stand,
// blanks when the line is shorter; the rest of the line is discarded.
// Failure: 24.
void fixedLayoutRead(int32_t channel, Layout layout, std::initializer_list<std::span<char>> items);

}  // namespace vardo

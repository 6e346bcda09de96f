// Fixed-layout text edits: the banner on the console, and the text and label
// lines of the description file, one whole field per line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace vardo {

enum class Layout {
  banner,      // line break, string edit
  stringLine,  // string edit
};

// The lines that fixedLayoutWrite hands to its channel, CR LF after each.
// A layout is used again from its start for items beyond its string edits,
// each time on a new line.
std::string fixedLayoutLines(Layout layout, std::initializer_list<std::string_view> items);

// One line of text as read: the bytes before the next LF (a CR directly
// before it dropped), and the length of the line with its line end. No line
// when the text is empty or begins with the Ctrl-Z line.
struct TextLine {
  bool present = false;
  std::string_view characters;
  size_t bytes = 0;
};
TextLine nextTextLine(std::string_view text);

// The string edit on reading: the item's width of characters as they stand,
// filled with blanks when the line is shorter.
void fillTextItem(std::span<char> item, std::string_view line);

// The banner text printed at the start of a run.
inline constexpr std::string_view kBannerText = " * vardo *";

}  // namespace vardo

/*
 * Builds text lines in memory and takes them apart again. On reading, nextTextLine cuts one line
 * off the front of the text, its byte count tells the caller how far to advance, and fillTextItem
 * fits the characters into a field of fixed width.
 */
#include "textio/fixed_layout.h"

#include <algorithm>
#include <cstring>

#include "textio/free_form_reader.h"

namespace vardo {

// ---- The text of the layouts, built and taken apart in memory -------------

std::string fixedLayoutLines(Layout layout, std::initializer_list<std::string_view> items) {
  std::string lines;
  // Four bytes per item cover the banner's two line ends, and the first four cover an empty list.
  // The 10-byte banner text reserves 18 and uses 14.
  size_t length = 4;
  for (std::string_view item : items) length += item.size() + 4;
  lines.reserve(length);
  for (std::string_view item : items) {
    if (layout == Layout::banner) lines += "\r\n";  // the line break edit
    lines += item;
    lines += "\r\n";
  }
  if (items.size() == 0) {
    // The edits before the first string edit still take effect.
    if (layout == Layout::banner) lines += "\r\n";
    lines += "\r\n";
  }
  return lines;
}

TextLine nextTextLine(std::string_view text) {
  TextLine line;
  if (text.empty() || isEndOfDataLine(text.data(), text.data() + text.size())) return line;
  line.present = true;
  size_t lineFeed = text.find('\n');
  if (lineFeed == std::string_view::npos) {
    // The characters are a view into the caller's text, valid only as long as that text is.
    line.characters = text;
    line.bytes = text.size();
    return line;
  }
  size_t length = lineFeed;
  if (length > 0 && text[length - 1] == '\r') --length;
  line.characters = text.substr(0, length);
  line.bytes = lineFeed + 1;
  return line;
}

void fillTextItem(std::span<char> item, std::string_view line) {
  // A longer line is cut: 300 characters fill an item of 255 and the other 45 are dropped.
  size_t taken = std::min(item.size(), line.size());
  std::memcpy(item.data(), line.data(), taken);
  std::fill(item.begin() + static_cast<ptrdiff_t>(taken), item.end(), ' ');
}

}  // namespace vardo

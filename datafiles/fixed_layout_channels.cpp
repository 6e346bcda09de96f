#include "datafiles/fixed_layout_channels.h"

#include "datafiles/channel.h"
#include "textio/failure.h"

namespace vardo {

void fixedLayoutWrite(int32_t channel, Layout layout, std::initializer_list<std::string_view> items) {
  writeText(channel, fixedLayoutLines(layout, items));
}

void fixedLayoutRead(int32_t channel, Layout, std::initializer_list<std::span<char>> items) {
  // Each item is one string edit, and each string edit takes a line of its
  // own: the string line layout is used again from its start.
  size_t count = items.size() == 0 ? 1 : items.size();
  auto item = items.begin();
  for (size_t i = 0; i < count; ++i) {
    TextLine line = nextTextLine(remainingText(channel));
    if (!line.present) failOnChannel(kEndOfFile, channel);
    if (item != items.end()) fillTextItem(*item++, line.characters);
    advanceText(channel, line.bytes);
  }
}

}  // namespace vardo

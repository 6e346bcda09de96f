#include "textio/free_form_writer.h"

namespace vardo {
namespace {

constexpr char kLineEnd[] = "\r\n";

size_t lineLength(const FreeFormWrite& w) { return w.out.size() - w.lineStart; }

void endLine(FreeFormWrite& w) {
  w.out.append(kLineEnd, 2);
  w.lineStart = w.out.size();
  w.lastWasNumber = false;
}

// Room for a number field of the width; a full line is ended first.
char* placeNumberField(FreeFormWrite& w, int width) {
  if (kLineWidth - static_cast<int>(lineLength(w)) < width) endLine(w);
  size_t at = w.out.size();
  w.out.resize(at + static_cast<size_t>(width));
  w.lastWasNumber = true;
  w.anyValue = true;
  return w.out.data() + at;
}

}  // namespace

void beginFreeFormWrite(FreeFormWrite& write, int32_t channel) {
  write.channel = channel;
  write.out.clear();
  write.lineStart = 0;
  write.lastWasNumber = false;
  write.anyValue = false;
}

void writeValue(FreeFormWrite& write, int32_t value) {
  formatInt32Field(value, placeNumberField(write, kInt32FieldWidth));
}

void writeValue(FreeFormWrite& write, float value) {
  formatReal32Field(value, placeNumberField(write, kReal32FieldWidth));
}

void writeValue(FreeFormWrite& write, std::string_view text) {
  bool blankBefore = lineLength(write) == 0 || write.lastWasNumber;
  size_t needed = text.size() + (blankBefore ? 1 : 0);
  // A text that does not fit in what is left of a line begins a new one,
  // and is never broken: it stands whole even on a line longer than 80.
  if (lineLength(write) > 0 && lineLength(write) + needed > static_cast<size_t>(kLineWidth)) {
    endLine(write);
    blankBefore = true;
  }
  if (blankBefore) write.out.push_back(' ');
  write.out.append(text);
  write.lastWasNumber = false;
  write.anyValue = true;
}

std::string_view finishFreeFormLines(FreeFormWrite& write) {
  if (!write.anyValue) write.out.push_back(' ');  // a statement without values
  endLine(write);
  return write.out;
}

}  // namespace vardo

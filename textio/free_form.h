// Free-form text values: reading values of given kinds from text wherever
// they stand, and writing them in fields of fixed width on lines of at most
// 80 columns.
//
// One statement is one read or one write. A read begins on the next line of
// the channel and discards the rest of its last line; a write ends its last
// line. Values are read one at a time and stored at once, so a later item of
// a read can be chosen from a value read earlier in the same read.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "textio/token_scanner.h"

namespace vardo {

// The channel number that stands for the console (the standard output).
inline constexpr int32_t kConsole = -1;

// ---- Reading --------------------------------------------------------------

// The state of one read statement on a text channel.
struct FreeFormRead {
  int32_t channel = 0;
  TokenScanner scanner;  // over the channel's unread text
};

// Begins a read on the channel's next line; fails with 24 when there is none.
void beginFreeFormRead(FreeFormRead& read, int32_t channel);
// Takes the next value into the target, or leaves it unchanged for a null
// value or after a slash. Failures: 24, 59, 64.
void readValue(FreeFormRead& read, int32_t& target);
void readValue(FreeFormRead& read, float& target);
// Ends the read: the rest of its last line is discarded.
void endFreeFormRead(FreeFormRead& read);
// True once a slash has ended the read: later items keep their values.
inline bool readEndedBySlash(const FreeFormRead& read) { return read.scanner.slashSeen; }

// A list of items for a whole read in one call: count values (1 for a single
// value), stride values apart in memory.
struct ReadItem {
  enum class Kind { int32, real32 } kind;
  void* data;
  int64_t count = 1;
  int64_t stride = 1;
};
inline ReadItem item(int32_t& v) { return {ReadItem::Kind::int32, &v, 1, 1}; }
inline ReadItem item(float& v) { return {ReadItem::Kind::real32, &v, 1, 1}; }
inline ReadItem items(int32_t* v, int64_t n, int64_t stride = 1) { return {ReadItem::Kind::int32, v, n, stride}; }
inline ReadItem items(float* v, int64_t n, int64_t stride = 1) { return {ReadItem::Kind::real32, v, n, stride}; }
void freeFormRead(int32_t channel, std::initializer_list<ReadItem> list);

// ---- Writing --------------------------------------------------------------

inline constexpr int kInt32FieldWidth = 12;
inline constexpr int kReal32FieldWidth = 15;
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
// Ends the last line and hands the lines to the channel or the console.
// Failures: 47, 38.
void endFreeFormWrite(FreeFormWrite& write);

// Ends the last line and gives the statement's lines without writing them.
std::string_view finishFreeFormLines(FreeFormWrite& write);

// The 12-column int32 field and the 15-column real32 field.
void formatInt32Field(int32_t value, char field[kInt32FieldWidth]);
void formatReal32Field(float value, char field[kReal32FieldWidth]);

}  // namespace vardo

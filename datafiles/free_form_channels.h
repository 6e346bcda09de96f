// Free-form statements on channels: reading values of given kinds from a
// text channel wherever they stand, and writing them in fields of fixed
// width to a text channel or the console.
//
// One statement is one read or one write. A read begins on the next line of
// the channel and discards the rest of its last line; a write ends its last
// line. Values are read one at a time and stored at once, so a later item of
// a read can be chosen from a value read earlier in the same read.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "textio/free_form_reader.h"
#include "textio/free_form_writer.h"

namespace vardo {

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

// Ends the last line of the write begun with beginFreeFormWrite and hands
// the lines to the channel or the console. Failures: 47, 38.
void endFreeFormWrite(FreeFormWrite& write);

}  // namespace vardo

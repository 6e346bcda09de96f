// A free-form write of numbers alone, formatted straight into memory: one
// int32 (a node index) and then a row of int32 or real32 values, in the
// fields and on the lines that the statement writer (free_form_writer.h)
// gives them, without its bookkeeping per value. For a writer of many such
// statements (the code and value lines of COMNEL.DAT), which gathers their
// lines in one buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vardo {

// The most bytes that the lines of such a write take: the fields, and CR LF
// after each line (a row of count values starts at most count new lines).
size_t numberLinesBytes(int64_t count, int fieldWidth);

// Writes the lines of `first` and the count values row[0], row[stride], ...
// at out, which has room for numberLinesBytes; returns the end of what was
// written.
char* putNumberLines(char* out, int32_t first, const int32_t* row, int64_t count, int64_t stride);
char* putNumberLines(char* out, int32_t first, const float* row, int64_t count, int64_t stride);

// The same lines made in pieces, for a row whose lines do not fit in the
// writer's buffer: beginNumberLines puts the first int32, each
// addToNumberLines puts `count` values more (in at most
// numberLinesBytes(count, fieldWidth) bytes), endNumberLines ends the last
// line. Together they make what putNumberLines makes of the whole row.
struct NumberLinesPlace {
  int64_t lineUsed = 0;  // the bytes of the current line so far
};
char* beginNumberLines(char* out, int32_t first, NumberLinesPlace& place);
char* addToNumberLines(char* out, NumberLinesPlace& place, const int32_t* row, int64_t count, int64_t stride);
char* addToNumberLines(char* out, NumberLinesPlace& place, const float* row, int64_t count, int64_t stride);
char* endNumberLines(char* out);

}  // namespace vardo

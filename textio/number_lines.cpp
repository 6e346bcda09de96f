/*
 * Formats one int32 and then a row of numbers into the caller's memory, as fixed-width fields on
 * lines ended by CR LF. The whole-row path measures the current line from a pointer to its start.
 * The path in pieces carries the bytes used in NumberLinesPlace instead, so each piece may go to a
 * different buffer. It must begin, add and then end, with one place passed to every add.
 */
#include "textio/number_lines.h"

#include <type_traits>

#include "textio/free_form_writer.h"
#include "textio/number_formatting.h"

namespace vardo {
namespace {

inline char* endLine(char* out) {
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

inline void putField(int32_t value, char* field) { formatInt32Field(value, field); }
inline void putField(float value, char* field) { formatReal32Field(value, field); }

template <class T>
char* putLines(char* out, int32_t first, const T* row, int64_t count, int64_t stride) {
  constexpr int width = std::is_same_v<T, float> ? kReal32FieldWidth : kInt32FieldWidth;
  putField(first, out);
  const char* lineStart = out;
  out += kInt32FieldWidth;
  for (int64_t i = 0; i < count; ++i) {
    // A field that does not fit in what is left of the line begins the next.
    if (kLineWidth - (out - lineStart) < width) {
      out = endLine(out);
      lineStart = out;
    }
    putField(row[i * stride], out);
    out += width;
  }
  return endLine(out);
}

template <class T>
char* addLines(char* out, NumberLinesPlace& place, const T* row, int64_t count, int64_t stride) {
  constexpr int width = std::is_same_v<T, float> ? kReal32FieldWidth : kInt32FieldWidth;
  int64_t used = place.lineUsed;
  for (int64_t i = 0; i < count; ++i) {
    // The break comes before a field, never after one, so a line filled exactly by the last value
    // gets one CR LF and no empty line follows.
    if (kLineWidth - used < width) {
      out = endLine(out);
      used = 0;
    }
    putField(row[i * stride], out);
    out += width;
    used += width;
  }
  place.lineUsed = used;
  return out;
}

}  // namespace

char* beginNumberLines(char* out, int32_t first, NumberLinesPlace& place) {
  putField(first, out);
  // Set rather than added to, so one place can serve row after row.
  place.lineUsed = kInt32FieldWidth;
  return out + kInt32FieldWidth;
}

char* addToNumberLines(char* out, NumberLinesPlace& place, const int32_t* row, int64_t count, int64_t stride) {
  return addLines(out, place, row, count, stride);
}

char* addToNumberLines(char* out, NumberLinesPlace& place, const float* row, int64_t count, int64_t stride) {
  return addLines(out, place, row, count, stride);
}

char* endNumberLines(char* out) { return endLine(out); }

size_t numberLinesBytes(int64_t count, int fieldWidth) {
  // The loops above write no values for a negative count; cast directly, it would become a huge
  // size.
  const size_t values = static_cast<size_t>(count < 0 ? 0 : count);
  // Three values give 2 * (3 + 1) = 8 bytes of line ends: a break before each value and the final
  // one.
  return kInt32FieldWidth + values * static_cast<size_t>(fieldWidth) + 2 * (values + 1);
}

char* putNumberLines(char* out, int32_t first, const int32_t* row, int64_t count, int64_t stride) {
  return putLines(out, first, row, count, stride);
}

char* putNumberLines(char* out, int32_t first, const float* row, int64_t count, int64_t stride) {
  return putLines(out, first, row, count, stride);
}

}  // namespace vardo

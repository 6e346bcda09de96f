// Lines of plain values: the common case of a free-form read, taken without
// the general per-value machinery (free_form_reader.h). A plain line holds
// exactly the values a read wants, as tokens between blanks, and ends with
// its line end; no comma, slash or star stands on it before the line end.
// Whatever else a line holds is left to the general reader, which reads such
// a line to the same values, so that a caller tries the plain way first and
// falls back on the general one when it says no.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vardo {

// Left unset until a split fills it (a read keeps dozens of them at hand).
struct PlainToken {
  const char* begin;
  const char* end;
};

// Splits the line at the start of text (a line start) into its count tokens
// and returns the bytes of the line, its LF included; 0 when it is no plain
// line of count values: more or fewer tokens, a comma, slash or star, no LF
// before the end of the text, or the Ctrl-Z line that ends the data. Blanks
// are space, tab and CR, as for the general reader; every other byte
// belongs to a token.
size_t splitPlainLine(std::string_view text, PlainToken* tokens, int count);

// An integer token of at most nine digits after an optional sign, which the
// general parse reads to the same value; false for any other token.
inline bool parsePlainInt32(const PlainToken& token, int32_t& value) {
  const char* p = token.begin;
  const bool negative = p < token.end && *p == '-';
  if (p < token.end && (*p == '-' || *p == '+')) ++p;
  const ptrdiff_t digits = token.end - p;
  if (digits < 1 || digits > 9) return false;
  int32_t magnitude = 0;
  for (; p < token.end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p - '0');
    if (digit > 9) return false;
    magnitude = magnitude * 10 + static_cast<int32_t>(digit);
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace vardo

// The token scanner of a free-form read over the unread text of a file.
//
// The text is taken line by line (a line ends at LF; a CR before it is
// whitespace) with no copy. A line holding the single byte 26 (Ctrl-Z) ends
// the data. The scanner hands out one value at a time: a token, a null value
// or the end of the read by a slash; repeat forms are unfolded here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vardo {

struct TokenScanner {
  const char* textBegin = nullptr;
  const char* cursor = nullptr;    // the next character to look at
  const char* dataEnd = nullptr;   // the end of the text, or a Ctrl-Z line
  const char* textEnd = nullptr;
  bool separatorDue = false;       // a value was taken and no comma since
  bool slashSeen = false;          // a slash ended the read
  int64_t repeatLeft = 0;          // values still owed by a repeat form
  const char* repeatBegin = nullptr;  // the value of an "r*v" form;
  const char* repeatEnd = nullptr;    // null when the form gives nulls
};

enum class ScanKind {
  token,      // a value token in [begin, end)
  null,       // a null value: the item keeps its value
  slash,      // the read has ended by a slash
  endOfData,  // no more lines
  syntax,     // a repeat form that breaks its rules
};

struct ScannedValue {
  ScanKind kind;
  const char* begin = nullptr;
  const char* end = nullptr;
};

// Starts a read at the beginning of the text, which begins a line. False when
// there is no line to read: empty text or a Ctrl-Z line.
bool startScan(TokenScanner& scanner, std::string_view text);

// The next value that the read wants.
ScannedValue nextValue(TokenScanner& scanner);

// The bytes that the read has used: up to and including the line end of the
// line it is on, so that the rest of that line is discarded.
size_t scannedBytes(const TokenScanner& scanner);

// True when the line at p (a line start) is the Ctrl-Z line.
bool isEndOfDataLine(const char* p, const char* end);

}  // namespace vardo

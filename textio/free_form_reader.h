// The statement reader of free-form values over the unread text of a file.
//
// The text is taken line by line (a line ends at LF; a CR before it is
// whitespace) with no copy. A line holding the single byte 26 (Ctrl-Z) ends
// the data. Values are taken one at a time, each stored before the next is
// looked at: a token is parsed into the item's kind, a null value or the end
// of the read by a slash leaves the item as it is, and repeat forms are
// unfolded here. A status, not a failure: the caller knows the channel that
// a failure belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/number_parsing.h"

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

// Starts a read at the beginning of the text, which begins a line. False when
// there is no line to read: empty text or a Ctrl-Z line.
bool startScan(TokenScanner& scanner, std::string_view text);

// Takes the next value that the read wants into the target. A failed parse
// stores nothing.
ReadStatus takeValue(TokenScanner& scanner, int32_t& target);
ReadStatus takeValue(TokenScanner& scanner, float& target);

// The bytes that the read has used: up to and including the line end of the
// line it is on, so that the rest of that line is discarded.
size_t scannedBytes(const TokenScanner& scanner);

// For a reader that warns of what these rules accept without a word (the
// case checker). After the last value of a read: the first character of a
// value left on the read's last line, which the read drops; nullptr when
// none (a slash ends the line's values). After a value taken into an integer
// (before: the cursor before the take): the word it was read from by the
// truth-value rule (".T.", "first", "three"), nullptr for a number.
const char* valueLeftOnLine(const TokenScanner& scanner);
const char* integerWordTaken(const TokenScanner& scanner, const char* before);

// True when the line at p (a line start) is the Ctrl-Z line.
bool isEndOfDataLine(const char* p, const char* end);

}  // namespace vardo

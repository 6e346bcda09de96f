/*
 * Walks the text with one cursor and yields values as pointers into it, so the text must outlive
 * the scanner and its tokens. startScan comes first and resets all state, nextValue is called once
 * for each item wanted, and scannedBytes then tells how far the read got. Between calls,
 * separatorDue tells a separating comma from one that means null, repeatLeft counts what a repeat
 * form still owes, and slashSeen makes the end by a slash last.
 */
#include "textio/token_scanner.h"

#include <cstring>

#include "textio/value_token.h"

namespace vardo {
namespace {

constexpr char kCtrlZ = 26;
constexpr int64_t kRepeatLimit = int64_t{1} << 62;

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline bool endsToken(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '/';
}

// Skips blanks and line ends; a Ctrl-Z line met on the way ends the data.
void skipWhitespace(TokenScanner& s) {
  const char* p = s.cursor;
  const char* end = s.dataEnd;
  while (p < end) {
    char c = *p;
    if (isBlank(c)) {
      ++p;
    } else if (c == '\n') {
      ++p;
      // Only here, just after a line feed, is p known to be at a line start; startScan checks the
      // first line. Lowering s.dataEnd as well makes the end hold for later calls.
      if (p < end && *p == kCtrlZ && isEndOfDataLine(p, end)) end = s.dataEnd = p;
    } else {
      break;
    }
  }
  s.cursor = p;
}

const char* tokenEnd(const char* p, const char* end) {
  while (p < end && !endsToken(*p)) ++p;
  return p;
}

// "r*v" or "r*" from the token [begin, end) that holds a "*" at star.
ScannedValue startRepeat(TokenScanner& s, const char* begin, const char* star, const char* end) {
  if (star == begin) return {ScanKind::syntax};
  int64_t count = 0;
  for (const char* p = begin; p < star; ++p) {
    unsigned digit = static_cast<unsigned char>(*p - '0');
    if (digit > 9) return {ScanKind::syntax};
    if (count < kRepeatLimit) count = count * 10 + digit;
  }
  if (count == 0) return {ScanKind::syntax};
  const char* value = star + 1;
  // A second star, as in "2*3*4", is refused: repeat forms do not nest.
  if (value < end && std::memchr(value, '*', static_cast<size_t>(end - value)) != nullptr) {
    return {ScanKind::syntax};
  }
  if (value == end) {
    // "r*": nulls; a comma directly after it belongs to the form.
    if (s.cursor < s.dataEnd && *s.cursor == ',') {
      ++s.cursor;
      // With the comma taken and the flag cleared, "2*,,5" gives three nulls and then 5, as the
      // second comma finds no separator due.
      s.separatorDue = false;
    }
    s.repeatBegin = s.repeatEnd = nullptr;
  } else {
    s.repeatBegin = value;
    s.repeatEnd = end;
  }
  // The first value is returned by this very call: "3*7" returns 7 now and leaves 2 owed.
  s.repeatLeft = count - 1;
  if (s.repeatBegin == nullptr) return {ScanKind::null};
  return {ScanKind::token, s.repeatBegin, s.repeatEnd};
}

}  // namespace

bool isEndOfDataLine(const char* p, const char* end) {
  if (p >= end || *p != kCtrlZ) return false;
  const char* next = p + 1;
  if (next == end || *next == '\n') return true;
  return *next == '\r' && (next + 1 == end || next[1] == '\n');
}

bool startScan(TokenScanner& s, std::string_view text) {
  s = TokenScanner{};
  s.textBegin = s.cursor = text.data();
  s.dataEnd = s.textEnd = text.data() + text.size();
  if (isEndOfDataLine(s.cursor, s.dataEnd)) s.dataEnd = s.cursor;
  return s.cursor < s.dataEnd;
}

ScannedValue nextValue(TokenScanner& s) {
  if (s.slashSeen) return {ScanKind::slash};
  if (s.repeatLeft > 0) {
    --s.repeatLeft;
    if (s.repeatBegin == nullptr) return {ScanKind::null};
    return {ScanKind::token, s.repeatBegin, s.repeatEnd};
  }
  for (;;) {
    skipWhitespace(s);
    if (s.cursor == s.dataEnd) return {ScanKind::endOfData};
    char c = *s.cursor;
    if (c == ',') {
      ++s.cursor;
      // In "1,,2" the first comma clears the flag set by 1 and is skipped; the second finds it
      // clear and gives a null before the 2.
      if (s.separatorDue) {
        s.separatorDue = false;
        continue;
      }
      return {ScanKind::null};  // a comma first in the read or after a comma
    }
    if (c == '/') {
      ++s.cursor;
      s.slashSeen = true;
      return {ScanKind::slash};
    }
    const char* begin = s.cursor;
    const char* end = tokenEnd(begin, s.dataEnd);
    s.cursor = end;
    s.separatorDue = true;
    // Tested before the star search, so a token such as "t*2" is passed on whole and not unfolded
    // as a repeat form.
    if (isTruthToken(begin, end)) return {ScanKind::token, begin, end};
    const void* star = std::memchr(begin, '*', static_cast<size_t>(end - begin));
    if (star != nullptr) return startRepeat(s, begin, static_cast<const char*>(star), end);
    return {ScanKind::token, begin, end};
  }
}

size_t scannedBytes(const TokenScanner& s) {
  const char* p = s.cursor;
  // The search runs to textEnd, not dataEnd, so a Ctrl-Z line that stopped the read is counted
  // too. After both values of "1 2\n3\n" the cursor is on the first line feed and the result is 4.
  const void* lineFeed = std::memchr(p, '\n', static_cast<size_t>(s.textEnd - p));
  const char* next = lineFeed != nullptr ? static_cast<const char*>(lineFeed) + 1 : s.textEnd;
  return static_cast<size_t>(next - s.textBegin);
}

}  // namespace vardo

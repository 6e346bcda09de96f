#include "textio/free_form_reader.h"

#include <algorithm>
#include <cstring>

#include "textio/byte_scan.h"
#include "textio/number_parsing.h"

namespace vardo {
namespace {

constexpr char kCtrlZ = 26;
// Repeat counts saturate here: far more values than any read can want, and
// far from overflowing while the digits are gathered.
constexpr int64_t kRepeatLimit = int64_t{1} << 50;

// What each byte is to the scanner.
enum CharClass : uint8_t { kOther, kBlank, kLineFeed, kComma, kSlash, kStar };

struct CharClasses {
  uint8_t of[256] = {};
  constexpr CharClasses() {
    of[static_cast<uint8_t>(' ')] = kBlank;
    of[static_cast<uint8_t>('\t')] = kBlank;
    of[static_cast<uint8_t>('\r')] = kBlank;
    of[static_cast<uint8_t>('\n')] = kLineFeed;
    of[static_cast<uint8_t>(',')] = kComma;
    of[static_cast<uint8_t>('/')] = kSlash;
    of[static_cast<uint8_t>('*')] = kStar;
  }
};
constexpr CharClasses kClasses;

inline uint8_t classOf(char c) { return kClasses.of[static_cast<uint8_t>(c)]; }

using byte_scan::skipBlankRun;
using byte_scan::skipTokenRun;

// Skips blanks and line ends; a Ctrl-Z line met on the way ends the data.
void skipWhitespace(TokenScanner& s) {
  const char* end = s.dataEnd;
  const char* p = skipBlankRun(s.cursor, end);
  while (p < end) {
    uint8_t c = classOf(*p);
    if (c == kBlank) {
      ++p;
    } else if (c == kLineFeed) {
      ++p;
      if (p < end && *p == kCtrlZ && isEndOfDataLine(p, end)) end = s.dataEnd = p;
    } else {
      break;
    }
  }
  s.cursor = p;
}

// The next value's token: [begin, end), or begin null for a null value or
// after a slash, which leave the item as it is.
struct Token {
  const char* begin = nullptr;
  const char* end = nullptr;
};

// "r*v" or "r*" from the token [begin, end) that holds a "*" at star.
ReadStatus startRepeat(TokenScanner& s, const char* begin, const char* star, const char* end, Token& token) {
  if (star == begin) return ReadStatus::syntax;
  int64_t count = 0;
  for (const char* p = begin; p < star; ++p) {
    unsigned digit = static_cast<unsigned char>(*p - '0');
    if (digit > 9) return ReadStatus::syntax;
    count = std::min<int64_t>(count * 10 + digit, kRepeatLimit);
  }
  if (count == 0) return ReadStatus::syntax;
  const char* value = star + 1;
  if (value < end && std::memchr(value, '*', static_cast<size_t>(end - value)) != nullptr) {
    return ReadStatus::syntax;
  }
  if (value == end) {
    // "r*": nulls; a comma directly after it belongs to the form.
    if (s.cursor < s.dataEnd && *s.cursor == ',') {
      ++s.cursor;
      s.separatorDue = false;
    }
    s.repeatBegin = s.repeatEnd = nullptr;
  } else {
    s.repeatBegin = value;
    s.repeatEnd = end;
  }
  s.repeatLeft = count - 1;
  token = {s.repeatBegin, s.repeatEnd};
  return ReadStatus::ok;
}

// Finds the next value that the read wants.
ReadStatus nextToken(TokenScanner& s, Token& token) {
  token = {};
  if (s.slashSeen) return ReadStatus::ok;
  if (s.repeatLeft > 0) {
    --s.repeatLeft;
    token = {s.repeatBegin, s.repeatEnd};
    return ReadStatus::ok;
  }
  for (;;) {
    skipWhitespace(s);
    if (s.cursor == s.dataEnd) return ReadStatus::endOfData;
    char c = *s.cursor;
    if (c == ',') {
      ++s.cursor;
      if (s.separatorDue) {
        s.separatorDue = false;
        continue;
      }
      return ReadStatus::ok;  // a null: a comma first in the read or after a comma
    }
    if (c == '/') {
      ++s.cursor;
      s.slashSeen = true;
      return ReadStatus::ok;
    }
    // The token runs to a blank, line end, comma or slash.
    const char* begin = s.cursor;
    const char* end = skipTokenRun(begin, s.dataEnd);
    const char* star = nullptr;
    for (; end < s.dataEnd; ++end) {
      uint8_t c = classOf(*end);
      if (c == kOther) continue;
      if (c != kStar) break;
      if (star == nullptr) star = end;
    }
    s.cursor = end;
    s.separatorDue = true;
    if (star != nullptr && !isTruthToken(begin, end)) return startRepeat(s, begin, star, end, token);
    token = {begin, end};
    return ReadStatus::ok;
  }
}

inline ReadStatus parseToken(const Token& t, const char* readableEnd, int32_t& value) {
  return parseInt32Token(t.begin, t.end, readableEnd, value);
}
inline ReadStatus parseToken(const Token& t, const char* readableEnd, float& value) {
  return parseReal32Token(t.begin, t.end, readableEnd, value);
}

template <typename Value>
ReadStatus take(TokenScanner& s, Value& target) {
  Token token;
  ReadStatus status = nextToken(s, token);
  if (status != ReadStatus::ok || token.begin == nullptr) return status;
  // Parsed into a copy so that a failed parse stores nothing.
  Value value;
  status = parseToken(token, s.textEnd, value);
  if (status == ReadStatus::ok) target = value;
  return status;
}

}  // namespace

bool isEndOfDataLine(const char* p, const char* end) {
  if (p >= end || *p != kCtrlZ) return false;
  const char* next = p + 1;
  if (next == end || *next == '\n') return true;
  // A CR belongs to the line end only with the LF after it.
  return *next == '\r' && next + 1 < end && next[1] == '\n';
}

bool startScan(TokenScanner& s, std::string_view text) {
  s = TokenScanner{};
  s.textBegin = s.cursor = text.data();
  s.dataEnd = s.textEnd = text.data() + text.size();
  if (isEndOfDataLine(s.cursor, s.dataEnd)) s.dataEnd = s.cursor;
  return s.cursor < s.dataEnd;
}

ReadStatus takeValue(TokenScanner& scanner, int32_t& target) { return take(scanner, target); }

ReadStatus takeValue(TokenScanner& scanner, float& target) { return take(scanner, target); }

const char* valueLeftOnLine(const TokenScanner& s) {
  if (s.slashSeen) return nullptr;
  for (const char* p = s.cursor; p < s.dataEnd && *p != '\n'; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\r' || *p == ',') continue;
    return *p == '/' ? nullptr : p;
  }
  return nullptr;
}

const char* integerWordTaken(const TokenScanner& s, const char* before) {
  const char* p = before;
  while (p < s.cursor && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ',')) ++p;
  if (p >= s.cursor) return nullptr;  // a repeat form's later values: noted at its word
  const char* word = p;
  const char* star = static_cast<const char*>(std::memchr(p, '*', static_cast<size_t>(s.cursor - p)));
  if (star != nullptr && !isTruthToken(p, s.cursor)) word = star + 1;
  const char* letter = word < s.cursor && *word == '.' ? word + 1 : word;
  if (letter >= s.cursor) return nullptr;
  const unsigned char c = static_cast<unsigned char>(*letter);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? word : nullptr;
}

size_t scannedBytes(const TokenScanner& s) {
  const char* p = s.cursor;
  const void* lineFeed = std::memchr(p, '\n', static_cast<size_t>(s.textEnd - p));
  const char* next = lineFeed != nullptr ? static_cast<const char*>(lineFeed) + 1 : s.textEnd;
  return static_cast<size_t>(next - s.textBegin);
}

}  // namespace vardo

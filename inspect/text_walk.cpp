/*
 * Reads values with a scanner over the unread tail of the walk's text and turns its pointers back
 * into byte offsets of the whole text. A statement runs begin, the takes, then end, which moves
 * the shared position on. firstValueAt starts from that position, so it must be asked before end.
 */
#include "inspect/text_walk.h"

#include <algorithm>
#include <type_traits>

#include "textio/failure.h"

namespace vardo::inspect {
namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

template <class Value>
ReadStatus takeAndPlace(Statement& statement, Value& target) {
  const char* before = statement.scanner.cursor;
  ReadStatus status = takeValue(statement.scanner, target);
  if (status == ReadStatus::ok) {
    if constexpr (std::is_same_v<Value, int32_t>) {
      if (const char* word = integerWordTaken(statement.scanner, before)) {
        statement.integerWords.push_back(static_cast<size_t>(word - statement.walk.text.data()));
      }
    }
    return status;
  }
  const std::string_view text = statement.walk.text;
  if (status == ReadStatus::endOfData) {
    statement.failedAt = static_cast<size_t>(statement.scanner.dataEnd - text.data());
    return status;
  }
  // The failed read may have started on separators, so they are skipped to reach the token itself:
  // with " , x" offset 0 moves to 3.
  size_t at = static_cast<size_t>(before - text.data());
  while (at < text.size() && isSeparator(text[at])) ++at;
  statement.failedAt = at;
  return status;
}

}  // namespace

Place placeAt(TextWalk& walk, size_t offset) {
  offset = std::min(offset, walk.text.size());
  // The count only runs forward, so an earlier offset starts it over from the top of the text.
  if (offset < walk.countedTo) {
    walk.countedTo = 0;
    walk.linesBefore = 0;
  }
  walk.linesBefore += std::count(walk.text.begin() + static_cast<std::ptrdiff_t>(walk.countedTo),
                                 walk.text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
  walk.countedTo = offset;
  size_t lineStart = walk.text.rfind('\n', offset == 0 ? std::string_view::npos : offset - 1);
  lineStart = lineStart == std::string_view::npos || offset == 0 ? 0 : lineStart + 1;
  return {walk.linesBefore + 1, static_cast<int64_t>(offset - lineStart) + 1, 0};
}

bool Statement::begin() {
  // substr throws for a position past the end, so the scanner gets an empty text there.
  std::string_view rest = walk.position < walk.text.size() ? walk.text.substr(walk.position) : std::string_view();
  failedAt = walk.position;
  return startScan(scanner, rest);
}

ReadStatus Statement::take(int32_t& target) { return takeAndPlace(*this, target); }
ReadStatus Statement::take(float& target) { return takeAndPlace(*this, target); }

size_t Statement::firstValueAt() const {
  // A comma stops the skip, so a leading one is itself the place returned.
  size_t at = walk.position;
  while (at < walk.text.size() && isSeparator(walk.text[at]) && walk.text[at] != ',') ++at;
  return at;
}

std::optional<size_t> Statement::leftOver() const {
  const char* left = valueLeftOnLine(scanner);
  if (left == nullptr) return std::nullopt;
  return static_cast<size_t>(left - walk.text.data());
}

void Statement::end() { walk.position += scannedBytes(scanner); }

std::string Statement::failedToken() const { return tokenAt(walk.text, failedAt); }

std::string tokenAt(std::string_view text, size_t offset) {
  size_t end = offset;
  while (end < text.size() && end - offset < 24 && !isSeparator(text[end]) && text[end] != '/') ++end;
  // Control bytes are shown escaped, so that a diagnostic stays one line.
  std::string token;
  for (char c : text.substr(offset, end - offset)) {
    // Unsigned, so that bytes from 0x80 up pass unchanged instead of comparing as negative.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      token += c;
    } else {
      static const char kHex[] = "0123456789abcdef";
      token += "\\x";
      token += kHex[byte >> 4];
      token += kHex[byte & 15];
    }
  }
  return token;
}

}  // namespace vardo::inspect

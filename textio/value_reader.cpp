/*
 * Both takeValue overloads pass their own converter to one shared template, which pulls a value
 * from the scanner and turns the scanner's or the converter's outcome into a ReadStatus.
 */
#include "textio/value_reader.h"

#include "textio/value_token.h"

namespace vardo {
namespace {

ReadStatus fromTokenStatus(TokenStatus status) {
  switch (status) {
    case TokenStatus::ok: return ReadStatus::ok;
    case TokenStatus::syntax: return ReadStatus::syntax;
    case TokenStatus::conversion: return ReadStatus::conversion;
  }
  return ReadStatus::syntax;
}

template <typename Value, typename Convert>
ReadStatus take(TokenScanner& scanner, Value& target, Convert convert) {
  ScannedValue next = nextValue(scanner);
  switch (next.kind) {
    case ScanKind::token: {
      // Converted into a copy so that a failed conversion stores nothing.
      Value value;
      TokenStatus status = convert(next.begin, next.end, scanner.textEnd, value);
      if (status == TokenStatus::ok) target = value;
      return fromTokenStatus(status);
    }
    // The target is not touched here, yet the item counts as read. Four items read from "5,,7/"
    // give 5, unchanged, 7, unchanged, and further items also stay as they were, because the
    // scanner keeps answering slash.
    case ScanKind::null:
    case ScanKind::slash: return ReadStatus::ok;
    case ScanKind::endOfData: return ReadStatus::endOfData;
    case ScanKind::syntax: return ReadStatus::syntax;
  }
  return ReadStatus::syntax;
}

}  // namespace

ReadStatus takeValue(TokenScanner& scanner, int32_t& target) {
  return take(scanner, target, [](const char* b, const char* e, const char* r, int32_t& v) { return convertInt32Token(b, e, r, v); });
}

ReadStatus takeValue(TokenScanner& scanner, float& target) {
  return take(scanner, target, [](const char* b, const char* e, const char* r, float& v) { return convertReal32Token(b, e, r, v); });
}

}  // namespace vardo

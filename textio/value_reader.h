// Taking the next value of a free-form read from its scanner and converting
// it to the item's kind. A status, not a failure: the caller knows the
// channel that a failure belongs to.
#pragma once

#include <cstdint>

#include "textio/token_scanner.h"

namespace vardo {

enum class ReadStatus {
  ok,          // stored, or left unchanged for a null value or after a slash
  endOfData,   // a value is wanted and there is no more line
  syntax,      // a token or repeat form that breaks the forms
  conversion,  // a value that does not fit its kind
};

ReadStatus takeValue(TokenScanner& scanner, int32_t& target);
ReadStatus takeValue(TokenScanner& scanner, float& target);

}  // namespace vardo

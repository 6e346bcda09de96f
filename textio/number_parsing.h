// Parsing one free-form value token (the characters between its separators)
// into an int32 or a real32. Knows nothing of files: the reader hands it a
// range of characters and turns a status other than ok into the failure of
// its channel.
#pragma once

#include <cstdint>

namespace vardo {

// The status of reading one value. Parsing a token gives ok, syntax or
// conversion; the reader adds endOfData.
enum class ReadStatus {
  ok,          // stored, or left unchanged for a null value or after a slash
  endOfData,   // a value is wanted and there is no more line
  syntax,      // a token or repeat form that breaks the forms
  conversion,  // a value that does not fit its kind
};

// The failure that a read status other than ok ends a read with (24, 59,
// 64); 0 for ok. The one mapping for every reader, the inspector's too.
int32_t failureOfReadStatus(ReadStatus status);

// A token that begins with T or F, or a period and T or F, in either case.
bool isTruthToken(const char* begin, const char* end);

// Integer and real forms and truth values (T gives -1, F gives 0). A real
// form is taken in double precision and truncated toward zero.
ReadStatus parseInt32Token(const char* begin, const char* end, int32_t& value);

// Integer and real forms rounded once from the decimal text to the nearest
// real32, ties to even; truth values give -1.0 or 0.0. Beyond the largest
// real32 is a conversion failure; below the smallest subnormal gives zero.
ReadStatus parseReal32Token(const char* begin, const char* end, float& value);

// The same, allowed to look at the bytes after the token up to readableEnd
// (the end of the text it stands in) to go faster; the byte at end, when
// there is one, is no digit.
ReadStatus parseInt32Token(const char* begin, const char* end, const char* readableEnd, int32_t& value);
ReadStatus parseReal32Token(const char* begin, const char* end, const char* readableEnd, float& value);

// The usual token of a load file, the exponent form of the real32 field
// ("d.dddddddE+dd" after an optional minus), where one double product
// decides its value: true with the value parseReal32Token gives; false for
// any other token, which goes the general way.
bool parseReal32FieldToken(const char* begin, const char* end, float& value);

}  // namespace vardo

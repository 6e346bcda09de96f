#include "textio/value_token.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace vardo {
namespace {

// The exponent as written is kept below this; beyond it every value has
// long left the range of both kinds.
constexpr int64_t kExponentLimit = 1'000'000'000;
constexpr int kMantissaDigitLimit = 19;  // fits in uint64 without overflow
constexpr uint64_t kTwoPow53 = uint64_t{1} << 53;

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number token taken apart in one pass.
struct NumberForm {
  bool negative = false;
  bool real = false;          // a decimal point or an exponent
  uint64_t mantissa = 0;      // the first significant digits
  int mantissaDigits = 0;     // how many digits the mantissa holds
  bool inexact = false;       // nonzero digits beyond those in the mantissa
  int64_t exponent10 = 0;     // the value is about mantissa * 10^exponent10
  int64_t writtenExponent = 0;
  const char* digitsBegin = nullptr;  // digits and point as written
  const char* digitsEnd = nullptr;
};

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline bool isSign(char c) { return c == '+' || c == '-'; }
inline bool isExponentLetter(char c) {
  char lower = static_cast<char>(c | 0x20);
  return lower == 'e' || lower == 'd' || lower == 'q';
}

// False when the token breaks the integer and real forms.
bool takeApart(const char* p, const char* end, NumberForm& form) {
  if (p < end && isSign(*p)) {
    form.negative = *p == '-';
    ++p;
  }
  form.digitsBegin = p;
  bool point = false;
  bool anyDigit = false;
  for (; p < end; ++p) {
    char c = *p;
    if (isDigit(c)) {
      anyDigit = true;
      unsigned digit = static_cast<unsigned>(c - '0');
      if (form.mantissaDigits < kMantissaDigitLimit) {
        if (form.mantissaDigits > 0 || digit != 0) {
          form.mantissa = form.mantissa * 10 + digit;
          ++form.mantissaDigits;
        }
        if (point) --form.exponent10;
      } else {
        if (!point) ++form.exponent10;
        if (digit != 0) form.inexact = true;
      }
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else {
      break;
    }
  }
  form.digitsEnd = p;
  if (!anyDigit) return false;  // "+", ".", a letter before any digit
  form.real = point;
  if (p == end) return true;

  bool letter = isExponentLetter(*p);
  if (!letter && !isSign(*p)) return false;
  form.real = true;
  if (letter) ++p;
  bool sign = false;
  bool negativeExponent = false;
  if (p < end && isSign(*p)) {
    sign = true;
    negativeExponent = *p == '-';
    ++p;
  }
  bool exponentDigits = false;
  int64_t exponent = 0;
  for (; p < end && isDigit(*p); ++p) {
    exponentDigits = true;
    if (exponent < kExponentLimit) exponent = exponent * 10 + (*p - '0');
  }
  if (p != end) return false;                  // a second letter, point or sign
  if (sign && !exponentDigits) return false;   // a sign with no digit after it
  form.writtenExponent = negativeExponent ? -exponent : exponent;
  form.exponent10 += form.writtenExponent;
  return true;
}

// The decimal exponent of the first nonzero digit (the mantissa is nonzero).
int64_t leadingExponent(const NumberForm& form) { return form.exponent10 + form.mantissaDigits - 1; }

// Rounds the token's text once to the kind through from_chars, from a copy
// with the exponent written as "e" and a decimal number. Returns false when
// the value is beyond the kind's range; a value below it gives zero.
template <typename Real>
bool roundFromText(const NumberForm& form, Real& value) {
  size_t digitsLength = static_cast<size_t>(form.digitsEnd - form.digitsBegin);
  char stackBuffer[128];
  std::string heapBuffer;
  char* text = stackBuffer;
  size_t needed = digitsLength + 16;
  if (needed > sizeof stackBuffer) {
    heapBuffer.resize(needed);
    text = heapBuffer.data();
  }
  char* out = text;
  std::memcpy(out, form.digitsBegin, digitsLength);
  out += digitsLength;
  *out++ = 'e';
  auto exponentEnd = std::to_chars(out, text + needed, form.writtenExponent);
  out = exponentEnd.ptr;

  Real magnitude = 0;
  auto result = std::from_chars(text, out, magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    if (leadingExponent(form) >= 0) return false;
    magnitude = 0;
  }
  value = form.negative ? -magnitude : magnitude;
  return true;
}

// mantissa * 10^exponent10 when one correctly rounded double operation gives
// it exactly rounded; false when that shortcut does not apply.
bool exactDouble(const NumberForm& form, double& magnitude) {
  if (form.inexact || form.mantissa > kTwoPow53) return false;
  if (form.exponent10 < -22 || form.exponent10 > 22) return false;
  double m = static_cast<double>(form.mantissa);
  magnitude = form.exponent10 >= 0 ? m * kExactPowersOfTen[form.exponent10]
                                   : m / kExactPowersOfTen[-form.exponent10];
  return true;
}

// A double exactly halfway between two neighbouring normal real32 values:
// rounding it again to real32 could differ from rounding the text once.
bool isReal32Midpoint(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  constexpr uint64_t kLowBits = (uint64_t{1} << 29) - 1;
  return (bits & kLowBits) == (uint64_t{1} << 28);
}

TokenStatus realFormToInt32(const NumberForm& form, int32_t& value) {
  double d = 0;
  if (form.mantissa == 0) {
    d = 0;
  } else if (exactDouble(form, d)) {
    if (form.negative) d = -d;
  } else if (!roundFromText(form, d)) {
    return TokenStatus::conversion;
  }
  double truncated = std::trunc(d);
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return TokenStatus::conversion;
  value = static_cast<int32_t>(truncated);
  return TokenStatus::ok;
}

TokenStatus integerFormToInt32(const NumberForm& form, int32_t& value) {
  // More than ten significant digits never fit.
  if (form.exponent10 > 0 || form.mantissaDigits > 10) return TokenStatus::conversion;
  uint64_t limit = form.negative ? uint64_t{2147483648} : uint64_t{2147483647};
  if (form.mantissa > limit) return TokenStatus::conversion;
  int64_t signedValue = static_cast<int64_t>(form.mantissa);
  value = static_cast<int32_t>(form.negative ? -signedValue : signedValue);
  return TokenStatus::ok;
}

}  // namespace

bool isTruthToken(const char* begin, const char* end) {
  if (begin < end && *begin == '.') ++begin;
  if (begin == end) return false;
  char lower = static_cast<char>(*begin | 0x20);
  return lower == 't' || lower == 'f';
}

namespace {
bool truthIsTrue(const char* begin) {
  if (*begin == '.') ++begin;
  return (*begin | 0x20) == 't';
}
}  // namespace

TokenStatus convertInt32Token(const char* begin, const char* end, int32_t& value) {
  if (isTruthToken(begin, end)) {
    value = truthIsTrue(begin) ? -1 : 0;
    return TokenStatus::ok;
  }
  NumberForm form;
  if (!takeApart(begin, end, form)) return TokenStatus::syntax;
  return form.real ? realFormToInt32(form, value) : integerFormToInt32(form, value);
}

TokenStatus convertReal32Token(const char* begin, const char* end, float& value) {
  if (isTruthToken(begin, end)) {
    value = truthIsTrue(begin) ? -1.0f : 0.0f;
    return TokenStatus::ok;
  }
  NumberForm form;
  if (!takeApart(begin, end, form)) return TokenStatus::syntax;
  if (form.mantissa == 0) {
    value = form.negative ? -0.0f : 0.0f;
    return TokenStatus::ok;
  }
  double d;
  if (exactDouble(form, d) && d >= static_cast<double>(std::numeric_limits<float>::min()) &&
      d <= static_cast<double>(std::numeric_limits<float>::max()) && !isReal32Midpoint(d)) {
    // One rounding from the exact value to double, then to real32: the same
    // as rounding once, since d is no real32 midpoint.
    float magnitude = static_cast<float>(d);
    value = form.negative ? -magnitude : magnitude;
    return TokenStatus::ok;
  }
  float rounded;
  if (!roundFromText(form, rounded)) return TokenStatus::conversion;
  value = rounded;
  return TokenStatus::ok;
}

}  // namespace vardo

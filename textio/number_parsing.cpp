#include "textio/number_parsing.h"

#include "platform/failure_numbers.h"
#include "textio/powers_of_ten.h"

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

// The scales of the nearly exact product of a mantissa of up to 19 digits
// and its power of ten.
constexpr int kScaleLow = kPowerOfTenLow;
constexpr int kScaleHigh = 40;

// A number token taken apart in one pass.
struct NumberForm {
  bool negative = false;
  bool real = false;          // a decimal point or an exponent
  uint64_t mantissa = 0;      // the significant digits, at most 19 of them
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
inline unsigned digitValue(char c) { return static_cast<unsigned>(c - '0'); }

// The digits of a mantissa longer than 19 digits: the first 19 significant
// ones are kept, the others only move the exponent.
void takeLongMantissa(const char* integerBegin, const char* integerEnd, const char* fractionBegin,
                      const char* fractionEnd, NumberForm& form) {
  int kept = 0;
  auto take = [&](const char* begin, const char* end, bool fraction) {
    for (const char* p = begin; p < end; ++p) {
      unsigned digit = digitValue(*p);
      if (kept < kMantissaDigitLimit) {
        if (kept > 0 || digit != 0) {
          form.mantissa = form.mantissa * 10 + digit;
          ++kept;
        }
        if (fraction) --form.exponent10;
      } else {
        if (!fraction) ++form.exponent10;
        if (digit != 0) form.inexact = true;
      }
    }
  };
  take(integerBegin, integerEnd, false);
  take(fractionBegin, fractionEnd, true);
}

constexpr uint64_t kDigitScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The run of digits at p, eight bytes at a time while at least eight bytes
// can be read: its end, with the digits added to the mantissa (which is
// only meaningful while the run and what came before hold 19 digits).
[[gnu::always_inline]] inline const char* takeDigitRun(const char* p, const char* readableEnd, uint64_t& mantissa) {
  constexpr uint64_t kZeros = 0x3030303030303030u;
  // A single digit (the integer part of the exponent form) needs no more.
  if (readableEnd - p >= 2 && isDigit(p[0]) && !isDigit(p[1])) {
    mantissa = mantissa * 10 + digitValue(p[0]);
    return p + 1;
  }
  while (readableEnd - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Each byte of notDigits is zero exactly where word holds a digit.
    uint64_t notDigits = ((word & 0xF0F0F0F0F0F0F0F0u) | (((word + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) ^
                         0x3333333333333333u;
    int length = notDigits == 0 ? 8 : __builtin_ctzll(notDigits) / 8;
    if (length == 0) return p;
    // The digits moved to the high bytes, zeros before them, then combined
    // pairwise (first byte, most significant digit).
    uint64_t digits = (word - kZeros) << (8 * (8 - length));
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
              (((digits >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >> 32;
    mantissa = mantissa * kDigitScale[length] + digits;
    p += length;
    if (length < 8) return p;
  }
  while (p < readableEnd && isDigit(*p)) mantissa = mantissa * 10 + digitValue(*p++);
  return p;
}

// False when the token breaks the integer and real forms. Bytes up to
// readableEnd may be looked at; the token's end byte is no digit.
[[gnu::always_inline]] inline bool takeApart(const char* p, const char* end, const char* readableEnd, NumberForm& form) {
  if (p < end && isSign(*p)) {
    form.negative = *p == '-';
    ++p;
  }
  form.digitsBegin = p;
  uint64_t mantissa = 0;
  const char* integerBegin = p;
  p = takeDigitRun(p, readableEnd, mantissa);
  const char* integerEnd = p;
  const char* fractionBegin = p;
  if (p < end && *p == '.') {
    form.real = true;
    fractionBegin = ++p;
    p = takeDigitRun(p, readableEnd, mantissa);
  }
  const char* fractionEnd = p;
  form.digitsEnd = p;
  size_t digitCount = static_cast<size_t>((integerEnd - integerBegin) + (fractionEnd - fractionBegin));
  if (digitCount == 0) return false;  // "+", ".", a letter before any digit
  if (digitCount <= kMantissaDigitLimit) {
    form.mantissa = mantissa;
    form.exponent10 = -(fractionEnd - fractionBegin);
  } else {
    takeLongMantissa(integerBegin, integerEnd, fractionBegin, fractionEnd, form);
  }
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
  if (end - p == 2 && isDigit(p[0]) && isDigit(p[1])) {  // the usual two digits
    exponentDigits = true;
    exponent = digitValue(p[0]) * 10 + digitValue(p[1]);
    p = end;
  }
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

// The exponent form of the real32 field, "d.dddddddE+dd" after an optional
// minus: the form of nearly every value of a load file. Taken apart with a
// few word operations; false for anything else, which goes the general way.
// The eight mantissa digits of the field form at p ("d.ddddddd", the point
// skipped) as a number; false where one of them is no digit.
inline bool fieldMantissa(const char* p, uint64_t& mantissa) {
  // The first digit in place of the point.
  uint64_t word;
  std::memcpy(&word, p + 1, sizeof word);
  word = (word & ~uint64_t{0xFF}) | static_cast<unsigned char>(p[0]);
  const uint64_t notDigits =
      ((word & 0xF0F0F0F0F0F0F0F0u) | (((word + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) ^
      0x3333333333333333u;
  uint64_t digits = word - 0x3030303030303030u;
  digits = digits * 10 + (digits >> 8);
  mantissa = (((digits & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
              (((digits >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >> 32;
  return notDigits == 0;
}

bool takeFieldExponentForm(const char* begin, const char* end, NumberForm& form) {
  const bool negative = begin < end && *begin == '-';
  const char* p = begin + (negative ? 1 : 0);
  if (end - p != 13 || p[1] != '.' || (p[9] | 0x20) != 'e' || !isSign(p[10]) || !isDigit(p[11]) ||
      !isDigit(p[12])) {
    return false;
  }
  uint64_t digits = 0;
  if (!fieldMantissa(p, digits)) return false;
  const int64_t exponent = digitValue(p[11]) * 10 + digitValue(p[12]);
  form.negative = negative;
  form.real = true;
  form.mantissa = digits;
  form.writtenExponent = p[10] == '-' ? -exponent : exponent;
  form.exponent10 = form.writtenExponent - 7;
  form.digitsBegin = p;
  form.digitsEnd = p + 9;
  return true;
}

// The decimal exponent of the first nonzero digit (the mantissa is nonzero).
int64_t leadingExponent(const NumberForm& form) {
  int64_t digits = 0;
  for (uint64_t m = form.mantissa; m != 0; m /= 10) ++digits;
  return form.exponent10 + digits - 1;
}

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
  magnitude = form.exponent10 >= 0 ? m * powerOfTen(form.exponent10)
                                   : m / powerOfTen(-form.exponent10);
  return true;
}

// The nearest real32 through one double product, when that product lies
// far enough from every real32 midpoint: the mantissa, the scale and the
// product are each within half an ulp, so the product is within 2 ulps of
// the exact value, and rounding it gives the same real32 as rounding the
// exact value once. False when the shortcut does not apply.
bool nearestReal32ByProduct(const NumberForm& form, float& magnitude) {
  if (form.inexact || form.exponent10 < kScaleLow || form.exponent10 > kScaleHigh) return false;
  double d = static_cast<double>(form.mantissa) * powerOfTen(form.exponent10);
  if (!(d >= static_cast<double>(std::numeric_limits<float>::min()) &&
        d <= static_cast<double>(std::numeric_limits<float>::max()))) {
    return false;  // subnormal or beyond the largest: rounded from the text
  }
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  constexpr int64_t kMidpoint = int64_t{1} << 28;  // the 29 bits below a real32's last bit
  constexpr int64_t kGuardUlps = 16;
  int64_t fromMidpoint = static_cast<int64_t>(bits & ((uint64_t{1} << 29) - 1)) - kMidpoint;
  if (fromMidpoint > -kGuardUlps && fromMidpoint < kGuardUlps) return false;
  magnitude = static_cast<float>(d);
  return true;
}

ReadStatus realFormToInt32(const NumberForm& form, int32_t& value) {
  double d = 0;
  if (form.mantissa == 0) {
    d = 0;
  } else if (exactDouble(form, d)) {
    if (form.negative) d = -d;
  } else if (!roundFromText(form, d)) {
    return ReadStatus::conversion;
  }
  double truncated = std::trunc(d);
  if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return ReadStatus::conversion;
  value = static_cast<int32_t>(truncated);
  return ReadStatus::ok;
}

ReadStatus integerFormToInt32(const NumberForm& form, int32_t& value) {
  // Digits dropped from a long mantissa leave a positive exponent.
  if (form.exponent10 > 0) return ReadStatus::conversion;
  uint64_t limit = form.negative ? uint64_t{2147483648} : uint64_t{2147483647};
  if (form.mantissa > limit) return ReadStatus::conversion;
  int64_t signedValue = static_cast<int64_t>(form.mantissa);
  value = static_cast<int32_t>(form.negative ? -signedValue : signedValue);
  return ReadStatus::ok;
}

}  // namespace

namespace {

inline bool truthToken(const char* begin, const char* end) {
  if (begin < end && isDigit(*begin)) return false;
  if (begin < end && *begin == '.') ++begin;
  if (begin == end) return false;
  char lower = static_cast<char>(*begin | 0x20);
  return lower == 't' || lower == 'f';
}

bool truthIsTrue(const char* begin) {
  if (*begin == '.') ++begin;
  return (*begin | 0x20) == 't';
}

}  // namespace

bool isTruthToken(const char* begin, const char* end) { return truthToken(begin, end); }

ReadStatus parseInt32Token(const char* begin, const char* end, int32_t& value) {
  return parseInt32Token(begin, end, end, value);
}

ReadStatus parseReal32Token(const char* begin, const char* end, float& value) {
  return parseReal32Token(begin, end, end, value);
}

ReadStatus parseInt32Token(const char* begin, const char* end, const char* readableEnd, int32_t& value) {
  if (truthToken(begin, end)) {
    value = truthIsTrue(begin) ? -1 : 0;
    return ReadStatus::ok;
  }
  NumberForm form;
  if (!takeApart(begin, end, readableEnd, form)) return ReadStatus::syntax;
  return form.real ? realFormToInt32(form, value) : integerFormToInt32(form, value);
}

bool parseReal32FieldToken(const char* begin, const char* end, float& value) {
  // The form's tests gathered with & and the signs taken as numbers, so
  // that the bytes of a token decide no branch but the last.
  const unsigned negative = *begin == '-';
  const char* p = begin + negative;
  if (end - p != 13) return false;
  uint64_t mantissa = 0;
  const unsigned form = unsigned{fieldMantissa(p, mantissa)} & unsigned{p[1] == '.'} &
                        unsigned{(p[9] | 0x20) == 'e'} & unsigned{isSign(p[10])} & unsigned{isDigit(p[11])} &
                        unsigned{isDigit(p[12])};
  if (form == 0) return false;
  const int64_t exponent = digitValue(p[11]) * 10 + digitValue(p[12]);
  const int64_t negativeExponent = p[10] == '-';
  NumberForm taken;
  taken.mantissa = mantissa;
  taken.exponent10 = ((exponent ^ -negativeExponent) + negativeExponent) - 7;
  float magnitude = 0.0f;
  if (mantissa != 0 && !nearestReal32ByProduct(taken, magnitude)) return false;
  uint32_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  bits |= negative << 31;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

ReadStatus parseReal32Token(const char* begin, const char* end, const char* readableEnd, float& value) {
  NumberForm form;
  if (!takeFieldExponentForm(begin, end, form)) {
    if (truthToken(begin, end)) {
      value = truthIsTrue(begin) ? -1.0f : 0.0f;
      return ReadStatus::ok;
    }
    if (!takeApart(begin, end, readableEnd, form)) return ReadStatus::syntax;
  }
  if (form.mantissa == 0) {
    value = form.negative ? -0.0f : 0.0f;
    return ReadStatus::ok;
  }
  float magnitude;
  if (nearestReal32ByProduct(form, magnitude)) {
    value = form.negative ? -magnitude : magnitude;
    return ReadStatus::ok;
  }
  float rounded;
  if (!roundFromText(form, rounded)) return ReadStatus::conversion;
  value = rounded;
  return ReadStatus::ok;
}

int32_t failureOfReadStatus(ReadStatus status) {
  switch (status) {
    case ReadStatus::ok: return 0;
    case ReadStatus::endOfData: return kEndOfFile;
    case ReadStatus::syntax: return kSyntaxError;
    case ReadStatus::conversion: return kConversionError;
  }
  return kSyntaxError;
}

}  // namespace vardo

#include "textio/number_formatting.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "textio/powers_of_ten.h"

namespace vardo {
namespace {

// The scale factors that bring every real32 magnitude to 7 or 8 digits
// before the point lie between 1e-32 and 1e52 (powers_of_ten.h).

// "00" to "99": the digits of an int32 two at a time.
constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint32_t kDigitPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The scaled value is at most a few units of 1e-8 away from the exact
// product; nearer than this to a rounding tie the exact path decides.
constexpr double kTieGuard = 1e-6;

// Writes the n digits of value into out.
void putDigits(uint32_t value, int n, char* out) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

void putBlanks(char* out, int n) { std::memset(out, ' ', static_cast<size_t>(n)); }

void putText(char* field, const char* text) { std::memcpy(field, text, std::strlen(text)); }

}  // namespace

SignificantDigits roundToSignificantDigitsExactly(double magnitude, int n) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*e", n - 1, magnitude);  // "d.ddddddde+XX"
  uint32_t digits = static_cast<uint32_t>(text[0] - '0');
  for (int i = 2; i <= n; ++i) digits = digits * 10 + static_cast<uint32_t>(text[i] - '0');
  int exponent = 0;
  std::sscanf(text + n + 2, "%d", &exponent);
  return {digits, exponent};
}

SignificantDigits roundToSignificantDigits(double magnitude, int n) {
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  int binaryExponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  int exponent = static_cast<int>(std::floor(binaryExponent * 0.30102999566398119521));
  const double lower = kDigitPowers[n - 1];
  const double upper = kDigitPowers[n];

  double scaled = magnitude * powerOfTen(n - 1 - exponent);
  if (scaled >= upper) {
    ++exponent;
    scaled = magnitude * powerOfTen(n - 1 - exponent);
  } else if (scaled < lower) {
    --exponent;
    scaled = magnitude * powerOfTen(n - 1 - exponent);
  }
  double whole = std::floor(scaled);
  double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) < kTieGuard) return roundToSignificantDigitsExactly(magnitude, n);
  uint32_t digits = static_cast<uint32_t>(whole) + (fraction > 0.5 ? 1 : 0);
  if (digits >= kDigitPowers[n]) {  // rounded up to the next decade
    digits /= 10;
    ++exponent;
  }
  return {digits, exponent};
}

void formatInt32Field(int32_t value, char field[kInt32FieldWidth]) {
  std::memcpy(field, "            ", kInt32FieldWidth);  // fixed size: a few stores, no call
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char* p = field + kInt32FieldWidth;
  while (magnitude >= 100) {
    p -= 2;
    std::memcpy(p, kTwoDigits + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    p -= 2;
    std::memcpy(p, kTwoDigits + 2 * magnitude, 2);
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--p = '-';
}

void formatReal32Field(float value, char field[kReal32FieldWidth]) {
  putBlanks(field, kReal32FieldWidth);
  if (std::isnan(value)) {
    putText(field, " NaN");
    return;
  }
  if (std::isinf(value)) {
    putText(field, value > 0 ? " Infinity" : " -Infinity");
    return;
  }
  if (value == 0) {
    putText(field, "  0.0000000E+00");
    return;
  }
  bool negative = std::signbit(value);
  double magnitude = std::fabs(static_cast<double>(value));

  SignificantDigits r = roundToSignificantDigits(magnitude, 7);
  if (r.exponent >= -1 && r.exponent <= 6) {
    // Fixed form, right-justified in 11 columns and 4 blanks after it.
    char text[12];
    int length = 0;
    if (negative) text[length++] = '-';
    char digits[7];
    putDigits(r.digits, 7, digits);
    int before = r.exponent + 1;
    if (before == 0) {
      text[length++] = '0';
      text[length++] = '.';
      std::memcpy(text + length, digits, 7);
      length += 7;
    } else {
      std::memcpy(text + length, digits, static_cast<size_t>(before));
      length += before;
      text[length++] = '.';
      std::memcpy(text + length, digits + before, static_cast<size_t>(7 - before));
      length += 7 - before;
    }
    std::memcpy(field + 11 - length, text, static_cast<size_t>(length));
    return;
  }

  // Exponent form with 8 digits, right-justified in 15 columns.
  SignificantDigits e = roundToSignificantDigits(magnitude, 8);
  char* p = field + kReal32FieldWidth;
  int exponent = e.exponent;
  unsigned exponentMagnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  *--p = static_cast<char>('0' + exponentMagnitude % 10);
  *--p = static_cast<char>('0' + exponentMagnitude / 10);
  *--p = exponent < 0 ? '-' : '+';
  *--p = 'E';
  p -= 7;
  putDigits(e.digits % 10000000, 7, p);
  *--p = '.';
  *--p = static_cast<char>('0' + e.digits / 10000000);
  if (negative) *--p = '-';
}

}  // namespace vardo

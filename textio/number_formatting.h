// Formatting of the int32 and real32 fields that free-form writes put on
// their lines: 12 columns for an int32, 15 for a real32.
#pragma once

#include <cstdint>

namespace vardo {

inline constexpr int kInt32FieldWidth = 12;
inline constexpr int kReal32FieldWidth = 15;

void formatInt32Field(int32_t value, char field[kInt32FieldWidth]);
void formatReal32Field(float value, char field[kReal32FieldWidth]);

// Rounding of a real32 magnitude to a number of significant decimal digits,
// from its exact binary value with ties to even. The real32 field is built
// from it; it is exposed for the tests that compare it with an exact
// reference.
struct SignificantDigits {
  uint32_t digits;  // exactly n decimal digits, the first nonzero
  int exponent;     // decimal exponent of the first digit
};

// magnitude: positive and finite, the value of a real32. n: 7 or 8.
SignificantDigits roundToSignificantDigits(double magnitude, int n);

// The same through the exact decimal conversion of the C library; the slow
// path of the one above.
SignificantDigits roundToSignificantDigitsExactly(double magnitude, int n);

}  // namespace vardo

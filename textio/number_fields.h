// Rounding of a real32 magnitude to a number of significant decimal digits,
// from its exact binary value with ties to even. The field writers of the
// free-form write use it; it is exposed for the tests that compare it with
// an exact reference.
#pragma once

#include <cstdint>

namespace vardo {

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

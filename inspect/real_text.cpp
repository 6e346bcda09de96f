#include "inspect/real_text.h"

#include <charconv>
#include <cmath>

namespace vardo::inspect {
namespace {

template <class Real>
std::string shortest(Real value) {
  // A NaN prints as "nan" whatever its sign and payload bits.
  if (std::isnan(value)) return "nan";
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

std::string realText(double value) { return shortest(value); }
std::string realText(float value) { return shortest(value); }

}  // namespace vardo::inspect

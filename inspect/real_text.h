// Reals as the dump and the comparison print them: the shortest decimal form
// that reads back to the same bits, and "-0", "inf", "-inf", "nan" as such.
#pragma once

#include <string>

namespace vardo::inspect {

std::string realText(double value);
std::string realText(float value);

}  // namespace vardo::inspect

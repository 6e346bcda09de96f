#include "inspect/output.h"

#include <cstdio>

namespace vardo::inspect {

void Output::flush() {
  if (!buffer.empty()) std::fwrite(buffer.data(), 1, buffer.size(), stdout);
  buffer.clear();
  std::fflush(stdout);
}

}  // namespace vardo::inspect

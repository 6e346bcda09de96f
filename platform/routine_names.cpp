/*
 * Demangles a symbol and trims it to its last name; text that does not demangle goes through the
 * same cuts.
 */
#include "platform/routine_names.h"

#include <cxxabi.h>

#include <cstdlib>

namespace vardo::platform {

std::string bareRoutineName(const char* symbol) {
  if (symbol == nullptr) return {};
  int status = 0;
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : symbol;
  std::free(demangled);
  size_t paren = name.find('(');
  if (paren != std::string::npos && paren > 0) name.resize(paren);
  size_t tag = name.find("[abi:");
  if (tag != std::string::npos) name.resize(tag);
  // The argument list must be gone by now: a::f(b::c) gives f, not c).
  size_t scope = name.rfind("::");
  if (scope != std::string::npos) name = name.substr(scope + 2);
  return name;
}

}  // namespace vardo::platform

// The bare name of a routine from its symbol, as the call-chain listing
// shows it: demangled, without scope, argument list or ABI tag, so that it
// fits the listing's column. The same on every system built with this
// compiler.
#pragma once

#include <string>

namespace vardo::platform {

std::string bareRoutineName(const char* symbol);

}  // namespace vardo::platform

// The walk of the active call chain, for the listing after a report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vardo::platform {

struct CallFrame {
  std::string image;    // file name of the executable or library, without its directory
  uint64_t address = 0; // the code address as an offset into the image
  std::string routine;  // the routine's bare name, without scope or arguments
  int64_t line = 0;     // 0: not known
  std::string source;   // the source file's name; empty: not known
};

// The active calls of the calling thread, innermost first, at most `most`;
// empty where the system gives no way to walk them.
std::vector<CallFrame> activeCallFrames(int most);

}  // namespace vardo::platform

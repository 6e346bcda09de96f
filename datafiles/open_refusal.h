// What a refused open of a channel's file reports: one mapping, by the kind
// of the system's error, for every system.
#pragma once

#include <cstdint>

#include "platform/system_error.h"

namespace vardo {

struct OpenRefusal {
  int32_t number = 0;
  // Whether the report carries a system line, and the program's own text
  // for it where the systems' texts differ (nullptr: the system's text).
  bool withSystemLine = false;
  const char* ownSystemText = nullptr;
};

// 29 not found, 9 access denied, 42 no such device, 43 invalid or overlong
// name, 30 too many open files (no system line), 30 a directory ("Is a
// directory" on every system) and 30 with the system's text for every other
// refusal.
OpenRefusal openRefusal(platform::SystemError error);

}  // namespace vardo

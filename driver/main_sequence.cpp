#include "driver/main_sequence.h"

#include "textio/console_events.h"
#include "textio/failure.h"

namespace vardo {

int runProgram() {
  installConsoleEventHandler();
  endRun();
}

}  // namespace vardo

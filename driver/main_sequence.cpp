#include "driver/main_sequence.h"

#include "textio/console_events.h"
#include "textio/failure.h"
#include "textio/run_settings.h"

namespace vardo {

int runProgram() {
  startRunSettings();
  installConsoleEventHandler();
  endRun();
}

}  // namespace vardo

#include "driver/main_sequence.h"

#include "datafiles/byte_order_setting.h"
#include "textio/console_events.h"
#include "textio/failure.h"
#include "textio/run_settings.h"

namespace vardo {

int runProgram() {
  startRunSettings();
  installByteOrderSetting();
  installConsoleEventHandler();
  endRun();
}

}  // namespace vardo

/*
 * Picks the byte order rule for data files and turns the run's failure reports into text.
 */
#include "inspect/library_calls.h"

#include <string>

#include "datafiles/byte_order_setting.h"
#include "datafiles/channel.h"
#include "textio/run_settings.h"

namespace vardo::inspect {
namespace {

bool everyFileBigEndian(int32_t, std::string_view) { return true; }

}  // namespace

bool setUpByteOrder(bool allBigEndian, std::string& message) {
  // Returns before the run settings are started, so a bad setting cannot make this case fail.
  if (allBigEndian) {
    setByteOrderRule(&everyFileBigEndian);
    return true;
  }
  // Outside failureOf a failure here would end the process; inside, it becomes false and a
  // message.
  if (auto failure = failureOf([] { startRunSettings(); })) {
    message = failureText(*failure);
    return false;
  }
  installByteOrderSetting();
  return true;
}

std::string failureLine(const FailureReport& report) {
  return "failure " + std::to_string(report.number) + ": " + failureText(report);
}

}  // namespace vardo::inspect

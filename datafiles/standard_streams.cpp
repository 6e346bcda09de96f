#include "datafiles/standard_streams.h"

#include <fcntl.h>
#include <signal.h>

#include "datafiles/system_calls.h"
#include "platform/failure_numbers.h"
#include "platform/process_end.h"

namespace vardo {

void openMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (sys::descriptorIsOpen(fd)) continue;
    // Every lower descriptor is open, so the new one takes this number.
    int opened = sys::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) platform::endProcess(platform::failureExitStatus(kOpenFailure));
  }
}

void ignoreWriteSignals() {
  sys::ignoreSignal(SIGXFSZ);
  sys::ignoreSignal(SIGPIPE);
}

}  // namespace vardo

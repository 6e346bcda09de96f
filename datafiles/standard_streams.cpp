#include "datafiles/standard_streams.h"

#include <fcntl.h>
#include <signal.h>

#include <cstdlib>

#include "datafiles/system_calls.h"
#include "textio/failure.h"

namespace vardo {

void openMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (sys::descriptorIsOpen(fd)) continue;
    // Every lower descriptor is open, so the new one takes this number.
    int opened = sys::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) std::_Exit(static_cast<int>(failureExitStatus(kOpenFailure)));
  }
}

void ignoreWriteSignals() {
  sys::ignoreSignal(SIGXFSZ);
  sys::ignoreSignal(SIGPIPE);
}

}  // namespace vardo

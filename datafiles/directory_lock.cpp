/*
 * Ends the run with a failure report when another run holds the working directory's lock, and
 * answers whether one does.
 */
#include "datafiles/directory_lock.h"

#include "datafiles/channel_table.h"
#include "platform/directory_lock.h"
#include "textio/failure.h"

namespace vardo {

void lockWorkingDirectory(int32_t channel, std::string_view fileName) {
  if (platform::lockWorkingDirectory(channelTable.directoryLock) != platform::LockOutcome::heldByOther) {
    return;
  }
  FailureReport report;
  report.number = kOpenFailure;
  report.channel = channel;
  report.fileName = fullPathOf(fileName);
  report.systemText = "another run is using this directory";
  failRun(report);
}

bool workingDirectoryLockedByOther() {
  // An open handle here is this run's own, so the answer is no without asking the platform.
  if (platform::isOpen(channelTable.directoryLock)) return false;
  return platform::workingDirectoryLockedByOther();
}

}  // namespace vardo

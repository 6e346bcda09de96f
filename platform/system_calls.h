// The seam through which every call of the platform layer to the operating
// system passes, so that a test can make a chosen call fail with a chosen
// system error (a full disk at the third write, a refused replacement) or
// hold it up.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/system_error.h"

namespace vardo {

enum class SystemCall {
  any,  // matches every kind, for "the Nth call of the layer"
  open,
  close,
  read,
  write,
  flushToDisk,
  replace,          // a new file takes another's name
  remove,
  fileInfo,         // size and kind of an open file
  lock,
  setPermissions,
  setOwner,
  currentDirectory,
  handleCheck,      // whether a standard handle is open
  signal,           // a signal's handling set (POSIX)
  consoleEvents,    // console events taken: the handler put in place, the thread that waits for them started
  directory,        // a handle of a directory
  linkInfo,         // what a name is, without following a link
  readLink,
  cut,              // a file cut to a length
  attributes,       // extended attributes and access lists: listed, read, set, removed
  memoryAdvice,
};

// Called before every call with its kind; an error result makes the call
// fail with that error without reaching the system. A hook may also block,
// to hold the caller inside a channel operation.
using SystemCallHook = std::function<platform::SystemError(SystemCall)>;
void setSystemCallHookForTesting(SystemCallHook hook);

// Makes the nth call (1 = the next one) of the kind fail with the error;
// with `andLater` every later call of the kind fails as well.
void failSystemCallForTesting(SystemCall kind, int64_t nth, platform::SystemError error,
                              bool andLater = false);
inline void failSystemCallForTesting(SystemCall kind, int64_t nth, platform::ErrorKind error,
                                     bool andLater = false) {
  failSystemCallForTesting(kind, nth, platform::systemError(error), andLater);
}
void clearSystemCallFailuresForTesting();
// Calls of the kind made since the last clear.
int64_t systemCallCountForTesting(SystemCall kind);

namespace platform {
// For the implementations: counts the call and gives the error it is to
// fail with (none for a call that goes to the system).
SystemError plannedRefusal(SystemCall kind);
}  // namespace platform

}  // namespace vardo

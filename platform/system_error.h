// An error that the operating system reported: its own code, kept as it
// came, so that the system line of a report can give the system's own text.
#pragma once

#include <cstdint>
#include <string>

namespace vardo::platform {

struct SystemError {
  int64_t code = 0;  // the system's own error code; 0: no error
  explicit operator bool() const { return code != 0; }
  friend bool operator==(const SystemError&, const SystemError&) = default;
};

// Kinds of errors that the program tells apart or makes itself; every
// system code belongs to one of them (`other` for the rest).
enum class ErrorKind {
  none,
  notFound,           // the file or a directory on its path does not exist
  accessDenied,       // refused by the file's or directory's permissions
  notPermitted,       // an operation this user may not do at all
  readOnlyMedium,     // the file system does not take writes
  busy,               // the file is in use in a way that refuses the access
  noDevice,           // the name names no device
  invalidName,        // not a valid name, or too long
  tooManyOpenFiles,
  alreadyExists,
  wouldBlock,         // another process holds what was asked for
  diskFull,
  fileTooLarge,       // beyond the file size limit
  brokenPipe,         // the reader has gone
  badHandle,          // the handle is not open
  ioError,
  crossDevice,        // the two names lie on different file systems
  isDirectory,
  tooManyLinks,       // symbolic links in a row
  invalidArgument,
  interrupted,
  other,
};

// The kind of a system error.
ErrorKind errorKind(SystemError error);

// A system error of the kind, as the system would report it (for errors the
// program meets itself and for tests that make a call fail).
SystemError systemError(ErrorKind kind);

// The operating system's own text for the error, on one line.
std::string systemErrorText(SystemError error);
// The same text without the heap, for the lines of last resort of the
// reports; valid until the next call.
const char* systemErrorTextNoHeap(SystemError error);

// The error that the calling thread's last failed system call left.
SystemError lastSystemError();

}  // namespace vardo::platform

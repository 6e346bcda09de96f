#include "datafiles/open_refusal.h"

#include "platform/failure_numbers.h"

namespace vardo {

OpenRefusal openRefusal(platform::SystemError error) {
  using platform::ErrorKind;
  switch (platform::errorKind(error)) {
    case ErrorKind::notFound: return {kFileNotFound};
    case ErrorKind::accessDenied: return {kPermissionDenied};
    case ErrorKind::noDevice: return {kNoSuchDevice};
    case ErrorKind::invalidName:
    case ErrorKind::invalidArgument: return {kFileNameError};
    case ErrorKind::tooManyOpenFiles: return {kOpenFailure};
    // The text that a POSIX system gives, so that a directory reads alike
    // in the reports of every system.
    case ErrorKind::isDirectory: return {kOpenFailure, true, "Is a directory"};
    default: return {kOpenFailure, true};
  }
}

}  // namespace vardo

// The numbers of the failures that end a run: the one vocabulary that every
// layer shares, from the reports down to the platform's reading of the
// system's errors.
#pragma once

#include <cstdint>

namespace vardo {

// Failure numbers met by this program.
enum FailureNumber : int32_t {
  kPermissionDenied = 9,
  kRecordTooLong = 22,
  kEndOfFile = 24,
  kRecordOutOfRange = 25,
  kFileNotFound = 29,
  kOpenFailure = 30,
  kNonexistentRecord = 36,
  kInconsistentRecordLength = 37,
  kWriteError = 38,
  kReadError = 39,
  kInsufficientMemory = 41,
  kNoSuchDevice = 42,
  kFileNameError = 43,
  kWriteToReadOnly = 47,
  kSyntaxError = 59,
  kConversionError = 64,
  kTooMuchData = 67,
  kNodeIndexOutOfRange = 68,
  kEquationCountTooSmall = 69,
  kInvalidSetting = 70,
  kArraySizeOverflow = 179,
  kConsoleEvent = 200,
};

}  // namespace vardo

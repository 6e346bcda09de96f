/*
 * Translates between Windows error codes and ErrorKind through one table, and gets the system's
 * message for a code. The two text functions clean the message alike, turning line ends into
 * spaces and trimming the tail, and both fall back to the bare number. They differ in storage: one
 * returns a string, the other a pointer into a fixed buffer for reports that must not allocate.
 */
#include "platform/system_error.h"

#include <windows.h>

#include <cstdio>

#include "platform/error_kind_table.h"
#include "platform/wide_names-win32.h"

namespace vardo::platform {
namespace {

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw-w64's headers lack.
constexpr DWORD kDirectoryNotSupported = 336;

// The first code of a kind is the one systemError gives.
constexpr KindOfCode<DWORD> kKinds[] = {
    {ERROR_FILE_NOT_FOUND, ErrorKind::notFound},
    {ERROR_PATH_NOT_FOUND, ErrorKind::notFound},
    {ERROR_BAD_NETPATH, ErrorKind::notFound},
    {ERROR_BAD_NET_NAME, ErrorKind::notFound},
    {ERROR_ACCESS_DENIED, ErrorKind::accessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, ErrorKind::notPermitted},
    {ERROR_INVALID_OWNER, ErrorKind::notPermitted},
    {ERROR_WRITE_PROTECT, ErrorKind::readOnlyMedium},
    {ERROR_SHARING_VIOLATION, ErrorKind::busy},
    {ERROR_INVALID_DRIVE, ErrorKind::noDevice},
    {ERROR_NOT_READY, ErrorKind::noDevice},
    {ERROR_DEV_NOT_EXIST, ErrorKind::noDevice},
    {ERROR_BAD_UNIT, ErrorKind::noDevice},
    {ERROR_INVALID_NAME, ErrorKind::invalidName},
    {ERROR_FILENAME_EXCED_RANGE, ErrorKind::invalidName},
    {ERROR_BAD_PATHNAME, ErrorKind::invalidName},
    {ERROR_DIRECTORY, ErrorKind::invalidName},
    {ERROR_TOO_MANY_OPEN_FILES, ErrorKind::tooManyOpenFiles},
    {ERROR_FILE_EXISTS, ErrorKind::alreadyExists},
    {ERROR_ALREADY_EXISTS, ErrorKind::alreadyExists},
    {ERROR_LOCK_VIOLATION, ErrorKind::wouldBlock},
    {ERROR_DISK_FULL, ErrorKind::diskFull},
    {ERROR_HANDLE_DISK_FULL, ErrorKind::diskFull},
    {ERROR_FILE_TOO_LARGE, ErrorKind::fileTooLarge},
    {ERROR_BROKEN_PIPE, ErrorKind::brokenPipe},
    {ERROR_NO_DATA, ErrorKind::brokenPipe},
    {ERROR_INVALID_HANDLE, ErrorKind::badHandle},
    {ERROR_CRC, ErrorKind::ioError},
    {ERROR_READ_FAULT, ErrorKind::ioError},
    {ERROR_WRITE_FAULT, ErrorKind::ioError},
    {ERROR_IO_DEVICE, ErrorKind::ioError},
    {ERROR_NOT_SAME_DEVICE, ErrorKind::crossDevice},
    {kDirectoryNotSupported, ErrorKind::isDirectory},
    {ERROR_CANT_RESOLVE_FILENAME, ErrorKind::tooManyLinks},
    {ERROR_INVALID_PARAMETER, ErrorKind::invalidArgument},
    {ERROR_OPERATION_ABORTED, ErrorKind::interrupted},
};

}  // namespace

ErrorKind errorKind(SystemError error) { return kindInTable(kKinds, error); }

SystemError systemError(ErrorKind kind) {
  return codeOfKind<DWORD>(kKinds, kind, ERROR_GEN_FAILURE);  // the fallback: a code of no kind above
}

std::string systemErrorText(SystemError error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
  // argument, hence the cast of &text. IGNORE_INSERTS leaves placeholders such as %1 in place, as
  // no arguments are passed to fill them.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, static_cast<DWORD>(error.code), 0,
                                reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string line;
  if (length != 0 && text != nullptr) {
    line = utf8FromWide(text, length);
    // The system's buffer comes from its local heap, so it is released with LocalFree, not delete
    // or free.
    LocalFree(text);
  }
  // The system's texts end with a line end (some hold one inside).
  for (char& c : line) {
    // "Denied.\r\n" becomes "Denied." and two spaces, which the loop below removes; a line end
    // inside the text stays as two spaces.
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // Reached when the system has no text for the code, or when nothing but blanks and line ends was
  // in it.
  if (line.empty()) line = "system error " + std::to_string(error.code);
  return line;
}

const char* systemErrorTextNoHeap(SystemError error) {
  // One line of the system's text in a buffer of this thread's own.
  thread_local char text[512];
  // A text that does not fit in the 512 bytes makes the call return 0, so it too ends in the
  // number below rather than being cut.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error.code), 0, text, sizeof text, nullptr);
  if (length == 0) {
    std::snprintf(text, sizeof text, "system error %lld", static_cast<long long>(error.code));
    return text;
  }
  for (DWORD i = 0; i < length; ++i) {
    if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
  }
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
  // Another thread's call leaves this text alone; the next call on the same thread overwrites it.
  return text;
}

// The code is kept per thread and later system calls may replace it, so read it before any cleanup
// such as closing a handle.
SystemError lastSystemError() { return {static_cast<int64_t>(GetLastError())}; }

}  // namespace vardo::platform

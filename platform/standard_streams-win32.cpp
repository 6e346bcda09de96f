#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include <algorithm>
#include <cstring>

#include "platform/system_calls.h"
#include "platform/wide_names-win32.h"

namespace vardo::platform {
namespace {

constexpr DWORD kLargestWrite = 1u << 30;

bool handleIsOpen(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

// Writes the whole buffer; the bytes go out as they are (a console, pipe
// or file handle of the system: no line-end translation). `seamed`: each
// write through the test seam.
SystemError writeWhole(HANDLE handle, const char* data, size_t bytes, bool seamed) {
  while (bytes > 0) {
    if (seamed) {
      if (SystemError planned = plannedRefusal(SystemCall::write)) return planned;
    }
    DWORD done = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(std::min<size_t>(bytes, kLargestWrite)), &done, nullptr)) {
      return lastSystemError();
    }
    if (done == 0) return systemError(ErrorKind::ioError);
    data += done;
    bytes -= done;
  }
  return {};
}

}  // namespace

bool fillClosedStandardStreams() {
  struct Stream {
    DWORD which;
    DWORD access;
  };
  const Stream streams[] = {{STD_INPUT_HANDLE, GENERIC_READ},
                            {STD_OUTPUT_HANDLE, GENERIC_WRITE},
                            {STD_ERROR_HANDLE, GENERIC_WRITE}};
  bool filled = true;
  for (const Stream& stream : streams) {
    if (plannedRefusal(SystemCall::handleCheck)) return false;
    if (handleIsOpen(GetStdHandle(stream.which))) continue;
    HANDLE null = CreateFileW(L"NUL", stream.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (null == INVALID_HANDLE_VALUE || !SetStdHandle(stream.which, null)) filled = false;
  }
  return filled;
}

void writeLibraryStreamsUnchanged() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

const char* systemLineEnd() { return "\r\n"; }

// Windows raises no signal for a write beyond a limit or to a pipe whose
// reader has gone: the write fails.
void ignoreWriteSignals() {}
HeldWriteSignals holdBackWriteSignals() { return {}; }
void letGoWriteSignals(HeldWriteSignals) {}

SystemError writeStandardOutput(const char* data, size_t bytes, size_t& written) {
  written = 0;
  if (SystemError planned = plannedRefusal(SystemCall::write)) return planned;
  DWORD done = 0;
  if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), data, static_cast<DWORD>(std::min<size_t>(bytes, kLargestWrite)),
                 &done, nullptr)) {
    return lastSystemError();
  }
  written = done;
  return {};
}

SystemError writeStandardErrorWhole(const char* data, size_t bytes) {
  return writeWhole(GetStdHandle(STD_ERROR_HANDLE), data, bytes, false);
}

void writeStandardErrorLine(const BytePiece* pieces, int count) {
  // Gathered on the stack into one write, so that lines of concurrent
  // writers never mix.
  char line[4096];
  size_t used = 0;
  bool fits = true;
  if (count > kMostLinePieces) count = kMostLinePieces;
  for (int i = 0; i < count && fits; ++i) {
    if (pieces[i].bytes > sizeof line - used) {
      fits = false;
    } else {
      std::memcpy(line + used, pieces[i].data, pieces[i].bytes);
      used += pieces[i].bytes;
    }
  }
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (fits) {
    writeWhole(error, line, used, false);
    return;
  }
  for (int i = 0; i < count; ++i) writeWhole(error, static_cast<const char*>(pieces[i].data), pieces[i].bytes, false);
}

SystemError appendToFile(const char* path, const char* data, size_t bytes, bool& opened) {
  opened = false;
  // The name is converted on the stack: a report of a lack of memory is
  // written this way too.
  wchar_t name[4096];
  int length = MultiByteToWideChar(CP_UTF8, 0, path, -1, name, static_cast<int>(sizeof name / sizeof name[0]));
  if (length == 0) return lastSystemError();
  if (SystemError planned = plannedRefusal(SystemCall::open)) return planned;
  // Append access alone: every write lands at the end of the file, whole,
  // among the writes of other runs sharing the file.
  HANDLE file = CreateFileW(name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastSystemError();
  opened = true;
  SystemError error = writeWhole(file, data, bytes, true);
  CloseHandle(file);
  return error;
}

}  // namespace vardo::platform

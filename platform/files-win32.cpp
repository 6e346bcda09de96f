#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/system_calls.h"
#include "platform/wide_names-win32.h"

namespace vardo::platform {
namespace {

HANDLE nativeHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle.value); }
FileHandle programHandle(HANDLE handle) { return {reinterpret_cast<intptr_t>(handle)}; }

// While a channel is open other processes may read the file but not write
// it; the file may be replaced whole (renamed over) meanwhile, as on POSIX.
constexpr DWORD kChannelSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Windows refuses a name with a component longer than this as invalid,
// whatever its prefix; wine, given the long-name prefix, answers "not
// found" instead. Told here, the answer is the same on every system.
constexpr size_t kLongestComponent = 255;

bool hasOverlongComponent(const std::wstring& name) {
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = name.size();
    if (end - start > kLongestComponent) return true;
    start = end + 1;
  }
  return false;
}

SystemError openNamed(const std::string& name, DWORD access, DWORD sharing, HANDLE& handle) {
  std::wstring wide = systemName(name);
  if (hasOverlongComponent(wide)) return systemError(ErrorKind::invalidName);
  // Directories open too (backup semantics), so that their kind can be told
  // and a directory refused as POSIX refuses it (its open for writing fails
  // with EISDIR there), rather than taken for a file whose access is denied.
  handle = CreateFileW(wide.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return handle == INVALID_HANDLE_VALUE ? lastSystemError() : SystemError{};
}

bool readOnlyAttribute(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

OVERLAPPED at(int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return where;
}

constexpr DWORD kLargestRequest = 1u << 30;

DWORD requestBytes(size_t bytes) { return static_cast<DWORD>(std::min<size_t>(bytes, kLargestRequest)); }

// The end of a file or of a pipe whose writer has gone reads as zero bytes.
SystemError readResult(BOOL done, DWORD got, size_t& total) {
  total = got;
  if (done) return {};
  DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
    total = 0;
    return {};
  }
  return {static_cast<int64_t>(error)};
}

SystemError writePieces(HANDLE handle, const BytePiece* pieces, int count, const int64_t* offset,
                        size_t& written) {
  written = 0;
  for (int i = 0; i < count; ++i) {
    const char* data = static_cast<const char*>(pieces[i].data);
    size_t left = pieces[i].bytes;
    while (left > 0) {
      DWORD done = 0;
      BOOL ok;
      if (offset != nullptr) {
        OVERLAPPED where = at(*offset + static_cast<int64_t>(written));
        ok = WriteFile(handle, data, requestBytes(left), &done, &where);
      } else {
        ok = WriteFile(handle, data, requestBytes(left), &done, nullptr);
      }
      if (!ok) {
        // What was written already counts; the caller's next write meets
        // the refusal again and reports it.
        return written > 0 ? SystemError{} : lastSystemError();
      }
      if (done == 0) return {};
      written += done;
      data += done;
      left -= done;
    }
  }
  return {};
}

}  // namespace

SystemError openExistingFile(const std::string& name, OpenedFile& file, bool& refusedByOpen) {
  refusedByOpen = true;
  HANDLE handle = INVALID_HANDLE_VALUE;
  // A planned refusal stands for the system's answer to the first open, so
  // that a refused write access leads to the open for reading as it would.
  SystemError error = plannedRefusal(SystemCall::open);
  if (!error) error = openNamed(name, GENERIC_READ | GENERIC_WRITE, kChannelSharing, handle);
  file.readOnly = false;
  // Write access refused (by the access list, the read-only attribute or
  // the medium): the file is read only. A directory refuses it too.
  if (error.code == ERROR_ACCESS_DENIED || error.code == ERROR_WRITE_PROTECT) {
    if (SystemError planned = plannedRefusal(SystemCall::open)) return planned;
    error = openNamed(name, GENERIC_READ, kChannelSharing, handle);
    file.readOnly = true;
  }
  if (error) return error;
  // The read-only attribute refuses writing to every user; a system that
  // lets its administrator open such a file for writing all the same (wine
  // as root) is held to that here.
  if (!file.readOnly && readOnlyAttribute(handle)) {
    CloseHandle(handle);
    if (SystemError planned = plannedRefusal(SystemCall::open)) return planned;
    if (SystemError again = openNamed(name, GENERIC_READ, kChannelSharing, handle)) return again;
    file.readOnly = true;
  }
  file.handle = programHandle(handle);
  if (SystemError failed = fileInfo(file.handle, file.kind, file.bytes)) {
    refusedByOpen = false;
    closeFile(file.handle);
    return failed;
  }
  // A directory is never read or written as a file: its open is refused,
  // as on POSIX.
  if (file.kind == FileKind::directory) {
    closeFile(file.handle);
    file = OpenedFile{};
    return systemError(ErrorKind::isDirectory);
  }
  refusedByOpen = false;
  if (file.kind == FileKind::pipe) closeFile(file.handle);  // opened again at first use
  return {};
}

SystemError openForReading(const std::string& name, FileHandle& handle) {
  if (SystemError planned = plannedRefusal(SystemCall::open)) return planned;
  HANDLE native = INVALID_HANDLE_VALUE;
  SystemError error = openNamed(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, native);
  if (!error) handle = programHandle(native);
  return error;
}

SystemError closeFile(FileHandle& handle) {
  if (!isOpen(handle)) return {};
  HANDLE native = nativeHandle(handle);
  handle = {};
  if (SystemError planned = plannedRefusal(SystemCall::close)) {
    CloseHandle(native);  // the handle is gone either way
    return planned;
  }
  return CloseHandle(native) ? SystemError{} : lastSystemError();
}

SystemError fileInfo(FileHandle handle, FileKind& kind, int64_t& bytes) {
  if (SystemError planned = plannedRefusal(SystemCall::fileInfo)) return planned;
  HANDLE native = nativeHandle(handle);
  bytes = 0;
  SetLastError(NO_ERROR);
  DWORD type = GetFileType(native);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return lastSystemError();
  if (type == FILE_TYPE_PIPE) {
    kind = FileKind::pipe;
    return {};
  }
  if (type != FILE_TYPE_DISK) {
    kind = FileKind::other;
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(native, &info)) return lastSystemError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = FileKind::directory;
    return {};
  }
  kind = FileKind::regular;
  bytes = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return {};
}

SystemError readAt(FileHandle handle, void* data, size_t bytes, int64_t offset, size_t& got) {
  got = 0;
  if (SystemError planned = plannedRefusal(SystemCall::read)) return planned;
  OVERLAPPED where = at(offset);
  DWORD done = 0;
  BOOL ok = ReadFile(nativeHandle(handle), data, requestBytes(bytes), &done, &where);
  return readResult(ok, done, got);
}

SystemError readNext(FileHandle handle, void* data, size_t bytes, size_t& got) {
  got = 0;
  if (SystemError planned = plannedRefusal(SystemCall::read)) return planned;
  DWORD done = 0;
  BOOL ok = ReadFile(nativeHandle(handle), data, requestBytes(bytes), &done, nullptr);
  return readResult(ok, done, got);
}

SystemError writeAt(FileHandle handle, const BytePiece* pieces, int count, int64_t offset,
                    size_t& written) {
  written = 0;
  if (SystemError planned = plannedRefusal(SystemCall::write)) return planned;
  return writePieces(nativeHandle(handle), pieces, count, &offset, written);
}

SystemError writeNext(FileHandle handle, const BytePiece* pieces, int count, size_t& written) {
  written = 0;
  if (SystemError planned = plannedRefusal(SystemCall::write)) return planned;
  return writePieces(nativeHandle(handle), pieces, count, nullptr, written);
}

SystemError flushToDisk(FileHandle handle) {
  if (SystemError planned = plannedRefusal(SystemCall::flushToDisk)) return planned;
  return FlushFileBuffers(nativeHandle(handle)) ? SystemError{} : lastSystemError();
}

SystemError cutFile(FileHandle handle, int64_t bytes) {
  if (SystemError planned = plannedRefusal(SystemCall::cut)) return planned;
  // The end of file is set by handle; writes and reads name their offsets,
  // so the file pointer it moves is put back.
  HANDLE native = nativeHandle(handle);
  LARGE_INTEGER zero{}, was{}, end{};
  end.QuadPart = bytes;
  if (!SetFilePointerEx(native, zero, &was, FILE_CURRENT)) return lastSystemError();
  if (!SetFilePointerEx(native, end, nullptr, FILE_BEGIN)) return lastSystemError();
  SystemError error = SetEndOfFile(native) ? SystemError{} : lastSystemError();
  SetFilePointerEx(native, was, nullptr, FILE_BEGIN);
  return error;
}

std::string fullNameForMessages(const std::string& name) {
  if (plannedRefusal(SystemCall::currentDirectory)) return name;
  std::wstring full;
  if (!fullName(wideFromUtf8(name), full)) return name;
  return utf8FromWide(withoutLongNamePrefix(full));
}

bool isAbsoluteName(const std::string& name) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (!name.empty() && separator(name[0])) return true;
  return name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
         separator(name[2]);
}

}  // namespace vardo::platform

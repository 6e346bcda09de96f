#include "tests/support/file_handles.h"

#include <windows.h>

#include "platform/wide_names-win32.h"

namespace vardo::testing {

intptr_t holdForWriting(const std::string& path) {
  HANDLE file = CreateFileW(platform::wideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Failure comes back as INVALID_HANDLE_VALUE, not null, so it is turned into the zero that
  // releaseHold skips.
  return file == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<intptr_t>(file);
}

void releaseHold(intptr_t hold) {
  if (hold != 0) CloseHandle(reinterpret_cast<HANDLE>(hold));
}

// A channel shares its file for reading only: a writer's handle refuses it.
platform::ErrorKind heldFileRefusal() { return platform::ErrorKind::busy; }

bool cutFileHeldByAChannel(const std::string& path, int64_t bytes) {
  const platform::FileHandle handle = channelHandleOf(path);
  if (!platform::isOpen(handle)) return false;
  // Not platform::cutFile: that moves the handle's file pointer and puts it
  // back, and a cut made from a system-call hook may fall in the middle of
  // the run's own sequential read on another thread. The end of file set by
  // its information leaves the pointer alone.
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = bytes;
  return SetFileInformationByHandle(reinterpret_cast<HANDLE>(handle.value), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool setOldWriteTime(const std::string& path) {
  // A directory is opened only with backup semantics.
  HANDLE file = CreateFileW(platform::wideFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // File times count 100-nanosecond intervals from 1601, 11,644,473,600 s before 1970.
  ULARGE_INTEGER ticks{};
  ticks.QuadPart = (11'644'473'600ULL + kOldWriteTimeSeconds) * 10'000'000ULL;
  FILETIME old{ticks.LowPart, ticks.HighPart};
  const bool set = SetFileTime(file, nullptr, nullptr, &old) != 0;
  CloseHandle(file);
  return set;
}

bool addSecondName(const std::string& path, const std::string& secondName) {
  // CreateHardLinkW takes the new name first, the reverse of this function's own order.
  return CreateHardLinkW(platform::wideFromUtf8(secondName).c_str(), platform::wideFromUtf8(path).c_str(), nullptr) != 0;
}

void killThisProcess() {
  TerminateProcess(GetCurrentProcess(), kKilledStatus);
  ExitProcess(kKilledStatus);
}

}  // namespace vardo::testing

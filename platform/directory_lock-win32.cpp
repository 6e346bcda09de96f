#include "platform/directory_lock.h"

#include <windows.h>

#include <cstdio>

#include "platform/system_calls.h"

namespace vardo::platform {
namespace {

// The lock is a named mutex of the directory's identity (volume and file
// index), so that every name of the directory meets the same lock and no
// file is made; in the global name space, so that runs of every session and
// user meet it. The system lets go of it when the process ends. A mutex of
// that name that this user may not open was made by another user's run,
// which holds it as long as the name exists.
HANDLE directoryMutex(bool& ownedByOtherUser) {
  ownedByOtherUser = false;
  if (plannedRefusal(SystemCall::directory)) return nullptr;
  HANDLE directory = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  bool known = GetFileInformationByHandle(directory, &info);
  CloseHandle(directory);
  if (!known) return nullptr;
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"Global\\vardo-directory-%08lX-%08lX%08lX",
                info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
  if (plannedRefusal(SystemCall::lock)) return nullptr;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  ownedByOtherUser = mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED;
  return mutex;
}

}  // namespace

LockOutcome lockWorkingDirectory(FileHandle& lock) {
  if (isOpen(lock)) return LockOutcome::locked;
  bool ownedByOtherUser = false;
  HANDLE mutex = directoryMutex(ownedByOtherUser);
  if (mutex == nullptr) return ownedByOtherUser ? LockOutcome::heldByOther : LockOutcome::unavailable;
  switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder ended without letting go
      lock.value = reinterpret_cast<intptr_t>(mutex);
      return LockOutcome::locked;
    case WAIT_TIMEOUT:
      CloseHandle(mutex);
      return LockOutcome::heldByOther;
    default:
      CloseHandle(mutex);
      return LockOutcome::unavailable;
  }
}

bool workingDirectoryLockedByOther() {
  bool ownedByOtherUser = false;
  HANDLE mutex = directoryMutex(ownedByOtherUser);
  if (mutex == nullptr) return ownedByOtherUser;
  DWORD outcome = WaitForSingleObject(mutex, 0);
  if (outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED) ReleaseMutex(mutex);
  CloseHandle(mutex);
  return outcome == WAIT_TIMEOUT;
}

}  // namespace vardo::platform

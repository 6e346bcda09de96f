#include "platform/file_replacement.h"

#include <windows.h>

#include <aclapi.h>

#include <vector>

#include "platform/system_calls.h"
#include "platform/wide_names-win32.h"

namespace vardo::platform {
namespace {

HANDLE nativeHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle.value); }

// The full name that the system gives an open file or directory, links
// followed, with the long-name prefix (so that no length limit applies).
SystemError finalName(HANDLE handle, std::wstring& name) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return lastSystemError();
    if (length < buffer.size()) {
      name.assign(buffer.data(), length);
      return {};
    }
    buffer.resize(length + 1);
  }
}

SystemError nameInPlace(const ReplacementPlace& place, const std::string& name, std::wstring& full) {
  if (SystemError error = finalName(nativeHandle(place.directory), full)) return error;
  if (full.empty() || full.back() != L'\\') full += L'\\';
  full += wideFromUtf8(name);
  return {};
}

// The name under which the access list goes in a file's identity.
const std::string kAccessList = "access list";

// Attributes that a file's owner sets and a new file is given back; the
// others belong to the file system.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

SystemError findReplacementPlace(const std::string& name, ReplacementPlace& place) {
  // The file itself, links followed: its final name gives the directory
  // where the new file is made and the name it takes.
  if (SystemError planned = plannedRefusal(SystemCall::linkInfo)) return planned;
  HANDLE file = CreateFileW(systemName(name).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastSystemError();
  std::wstring target;
  SystemError error = finalName(file, target);
  CloseHandle(file);
  if (error) return error;
  size_t separator = target.rfind(L'\\');
  if (separator == std::wstring::npos) return systemError(ErrorKind::invalidName);
  std::wstring directory = target.substr(0, separator + 1);
  if (SystemError planned = plannedRefusal(SystemCall::directory)) return planned;
  HANDLE handle = CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastSystemError();
  place.directory = {reinterpret_cast<intptr_t>(handle)};
  place.name = utf8FromWide(target.substr(separator + 1));
  return {};
}

void releaseReplacementPlace(ReplacementPlace& place) {
  if (isOpen(place.directory)) CloseHandle(nativeHandle(place.directory));
  place.directory = {};
  place.name.clear();
}

// The attributes and the number of names, and the access list as the one
// named attribute: its security descriptor as the system gives it.
SystemError readFileIdentity(FileHandle file, FileIdentity& identity) {
  if (SystemError planned = plannedRefusal(SystemCall::fileInfo)) return planned;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(nativeHandle(file), &info)) return lastSystemError();
  identity = {};
  identity.permissions = info.dwFileAttributes & kKeptAttributes;
  identity.names = info.nNumberOfLinks;
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(nativeHandle(file), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    identity.attributesRead = false;  // a list that cannot be read cannot be given either
    return {};
  }
  const DWORD bytes = GetSecurityDescriptorLength(descriptor);
  identity.attributes.push_back({kAccessList, std::string(static_cast<const char*>(descriptor), bytes)});
  LocalFree(descriptor);
  return {};
}

bool newFileCanTakeItsPlace(const FileIdentity& identity) {
  return identity.names == 1 && identity.attributesRead;
}

SystemError createFileBeside(const ReplacementPlace& place, const std::string& name, FileHandle& file) {
  if (SystemError planned = plannedRefusal(SystemCall::open)) return planned;
  std::wstring full;
  if (SystemError error = nameInPlace(place, name, full)) return error;
  // Removable by the console event thread while open here.
  HANDLE handle = CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastSystemError();
  file = {reinterpret_cast<intptr_t>(handle)};
  return {};
}

bool directoryRefusesNewFile(SystemError error) {
  switch (errorKind(error)) {
    case ErrorKind::accessDenied:
    case ErrorKind::notPermitted:
    case ErrorKind::readOnlyMedium:
    case ErrorKind::invalidName:
      return true;
    default:
      return false;
  }
}

SystemError giveIdentity(FileHandle newFile, const FileIdentity& identity, bool& kept) {
  kept = false;
  if (SystemError planned = plannedRefusal(SystemCall::setPermissions)) return planned;
  for (const FileAttribute& attribute : identity.attributes) {
    if (attribute.name != kAccessList) return {};  // none other is read here
    // The old file's access list as it stood, protected from the
    // directory's inherited entries where the old one's was.
    auto descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<char*>(attribute.value.data()));
    BOOL present = FALSE, defaulted = FALSE;
    PACL access = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &access, &defaulted) ||
        !GetSecurityDescriptorControl(descriptor, &control, &revision)) {
      return {};
    }
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                   : UNPROTECTED_DACL_SECURITY_INFORMATION);
    // One that this user may not give leaves the file to be written in place.
    if (SetSecurityInfo(nativeHandle(newFile), SE_FILE_OBJECT, which, nullptr, nullptr, present ? access : nullptr,
                        nullptr) != ERROR_SUCCESS) {
      return {};
    }
  }
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = identity.permissions == 0 ? FILE_ATTRIBUTE_NORMAL : identity.permissions;
  if (!SetFileInformationByHandle(nativeHandle(newFile), FileBasicInfo, &basic, sizeof basic)) {
    DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? SystemError{} : SystemError{static_cast<int64_t>(error)};
  }
  kept = true;
  return {};
}

SystemError replaceWithNewFile(const ReplacementPlace& place, const std::string& newName, FileHandle& newFile,
                               FileHandle& oldFile) {
  if (SystemError planned = plannedRefusal(SystemCall::replace)) return planned;
  std::wstring target, replacement;
  if (SystemError error = nameInPlace(place, place.name, target)) return error;
  if (SystemError error = nameInPlace(place, newName, replacement)) return error;
  // One rename, which a kill cannot leave half done (ReplaceFileW is
  // several steps). The system renames over no open file: both handles go
  // first, and for that moment the old file is not held against writers.
  if (SystemError error = closeFile(newFile)) return error;
  closeFile(oldFile);
  if (MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  return lastSystemError();
}

SystemError removeBeside(const ReplacementPlace& place, const char* name) {
  if (SystemError planned = plannedRefusal(SystemCall::remove)) return planned;
  std::wstring full;
  if (SystemError error = nameInPlace(place, name, full)) return error;
  return DeleteFileW(full.c_str()) ? SystemError{} : lastSystemError();
}

// A directory's entries are journaled with the file system's own metadata:
// there is no call that syncs them.
void syncDirectory(const ReplacementPlace&) {}

}  // namespace vardo::platform

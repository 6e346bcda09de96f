#include "platform/file_replacement.h"

#include <windows.h>

#include <aclapi.h>

#include <cstddef>
#include <cstring>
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

std::wstring nameInPlace(const ReplacementPlace& place, const std::string& name) {
  return wideFromUtf8(place.directoryName) + wideFromUtf8(name);
}

// The name under which the access list goes in a file's identity.
const std::string kAccessList = "access list";

// Attributes that a file's owner sets and a new file is given back; the
// others belong to the file system.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Whether two security descriptors hold the same access list: the same
// entries in the same order, and the same protection from the directory's
// inherited entries. The rest of the descriptors' bytes (their layout, the
// flags the system keeps for itself) may differ.
bool sameAccessList(const std::string& a, const std::string& b) {
  auto descriptorOf = [](const std::string& bytes) {
    return reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<char*>(bytes.data()));
  };
  BOOL presentA = FALSE, presentB = FALSE, defaulted = FALSE;
  PACL listA = nullptr, listB = nullptr;
  SECURITY_DESCRIPTOR_CONTROL controlA = 0, controlB = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorDacl(descriptorOf(a), &presentA, &listA, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptorOf(b), &presentB, &listB, &defaulted) ||
      !GetSecurityDescriptorControl(descriptorOf(a), &controlA, &revision) ||
      !GetSecurityDescriptorControl(descriptorOf(b), &controlB, &revision)) {
    return false;
  }
  if ((controlA & SE_DACL_PROTECTED) != (controlB & SE_DACL_PROTECTED)) return false;
  if (!presentA || listA == nullptr || !presentB || listB == nullptr) {
    return (!presentA || listA == nullptr) == (!presentB || listB == nullptr);
  }
  if (listA->AceCount != listB->AceCount) return false;
  for (WORD i = 0; i < listA->AceCount; ++i) {
    void* aceA = nullptr;
    void* aceB = nullptr;
    if (!GetAce(listA, i, &aceA) || !GetAce(listB, i, &aceB)) return false;
    const WORD bytes = static_cast<ACE_HEADER*>(aceA)->AceSize;
    if (bytes != static_cast<ACE_HEADER*>(aceB)->AceSize || std::memcmp(aceA, aceB, bytes) != 0) return false;
  }
  return true;
}

// What the identity holds of the access list (empty when it holds none).
const std::string* accessListOf(const FileIdentity& identity) {
  for (const FileAttribute& attribute : identity.attributes) {
    if (attribute.name == kAccessList) return &attribute.value;
  }
  return nullptr;
}

// A holder of the old file that does not share its deletion (a scanner or
// an indexer looking at it for a moment) refuses the rename.
bool refusedByAHolder(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Whether a refusal of the rename with replacement of files held open means
// only that the system or its file system does not offer that rename.
bool renameNotOffered(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_LEVEL;
}

// The class of the rename that takes flags (Windows 10 1607 on); the
// headers name it only for builds that need that version.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames the open file to `target` (a full name), over the file of that
// name. With `overHeldFiles`, the rename that replaces a file that others
// hold open with delete sharing (they keep the old contents; new opens see
// the new file); otherwise the plain one, which the system refuses while
// anyone holds the target open. The system's error, 0 when done.
DWORD renameByHandle(HANDLE file, const std::wstring& target, bool overHeldFiles) {
  const size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  if (overHeldFiles) {
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  } else {
    info->ReplaceIfExists = TRUE;
  }
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
  if (SetFileInformationByHandle(file, overHeldFiles ? kFileRenameInfoEx : FileRenameInfo, info,
                                 static_cast<DWORD>(buffer.size()))) {
    return 0;
  }
  return GetLastError();
}

// The pauses between tries of a rename that a holder refuses: about half a
// second in all, as long as a scanner or an indexer holds a new file.
constexpr DWORD kRetryPauses[] = {5, 10, 20, 40, 80, 160, 160};

}  // namespace

SystemError findReplacementPlace(const std::string& name, ReplacementPlace& place) {
  // The file's full name, or where the name is a link, the final name of
  // the file it names, so that the link stays and that file is replaced.
  // (Only a link asks the system for a final name: wine gives none past
  // about 264 characters.)
  if (SystemError planned = plannedRefusal(SystemCall::linkInfo)) return planned;
  const std::wstring given = systemName(name);
  HANDLE file = CreateFileW(given.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastSystemError();
  BY_HANDLE_FILE_INFORMATION info{};
  const SystemError unknown = GetFileInformationByHandle(file, &info) ? SystemError{} : lastSystemError();
  CloseHandle(file);
  if (unknown) return unknown;
  std::wstring target;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    file = CreateFileW(given.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastSystemError();
    SystemError error = finalName(file, target);
    CloseHandle(file);
    if (error) return error;
  } else if (!fullName(wideFromUtf8(name), target)) {
    return lastSystemError();
  }
  target = withLongNamePrefix(target);
  size_t separator = target.rfind(L'\\');
  if (separator == std::wstring::npos) return systemError(ErrorKind::invalidName);
  std::wstring directory = target.substr(0, separator + 1);
  if (SystemError planned = plannedRefusal(SystemCall::directory)) return planned;
  HANDLE handle = CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastSystemError();
  place.directory = {reinterpret_cast<intptr_t>(handle)};
  place.directoryName = utf8FromWide(directory);
  place.name = utf8FromWide(target.substr(separator + 1));
  return {};
}

void releaseReplacementPlace(ReplacementPlace& place) {
  if (isOpen(place.directory)) CloseHandle(nativeHandle(place.directory));
  place.directory = {};
  place.name.clear();
  place.directoryName.clear();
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
  const std::wstring full = nameInPlace(place, name);
  // Removable by the console event thread while open here, renamed by this
  // handle, and given the old file's access list (WRITE_DAC) and checked
  // for it (READ_CONTROL).
  HANDLE handle = CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC | READ_CONTROL,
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
  if (SystemError planned = plannedRefusal(SystemCall::setPermissions)) {
    // A list this user may not give leaves the file to be written into
    // itself, as a refusal of the system's own does below.
    const ErrorKind kind = errorKind(planned);
    return kind == ErrorKind::notPermitted || kind == ErrorKind::accessDenied ? SystemError{} : planned;
  }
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
    // One that this user may not give leaves the new contents to be written into the file itself.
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
  // What the new file holds now, read back: the system may have turned the
  // list it was given into another (entries inherited from elsewhere, a
  // file system that keeps no lists).
  FileIdentity now;
  if (SystemError error = readFileIdentity(newFile, now)) return error;
  const std::string* wanted = accessListOf(identity);
  const std::string* got = accessListOf(now);
  kept = now.permissions == identity.permissions && now.attributesRead &&
         (wanted == nullptr ? got == nullptr : got != nullptr && sameAccessList(*wanted, *got));
  return {};
}

// The new file is renamed by its handle: its name is not needed.
SystemError replaceWithNewFile(const ReplacementPlace& place, const std::string&, FileHandle& newFile,
                               FileHandle& oldFile) {
  SystemError result;
  const std::wstring target = nameInPlace(place, place.name);
  if (SystemError planned = plannedRefusal(SystemCall::replace)) {
    result = planned;
  } else {
    // One rename by the new file's handle, which a kill cannot leave half
    // done (ReplaceFileW is several steps). The rename that replaces a file
    // held open goes first: the old file stays open here meanwhile, and
    // other holders that share its deletion keep what they hold. Where the
    // system does not offer it, the plain rename needs the old file closed
    // by everyone: this process closes its handle first, and for that
    // moment the old file is not held against writers.
    bool overHeldFiles = true;
    DWORD error = 0;
    for (size_t attempt = 0;; ++attempt) {
      if (overHeldFiles) {
        error = renameByHandle(nativeHandle(newFile), target, true);
        if (error != 0 && renameNotOffered(error)) overHeldFiles = false;
      }
      if (!overHeldFiles) {
        closeFile(oldFile);
        error = renameByHandle(nativeHandle(newFile), target, false);
      }
      if (error == 0 || !refusedByAHolder(error) || attempt == std::size(kRetryPauses)) break;
      Sleep(kRetryPauses[attempt]);
    }
    result = SystemError{static_cast<int64_t>(error)};
  }
  // The contents were on the disk before the rename: a refused close of
  // either file changes nothing.
  closeFile(newFile);
  closeFile(oldFile);
  return result;
}

SystemError removeBeside(const ReplacementPlace& place, const char* name) {
  if (SystemError planned = plannedRefusal(SystemCall::remove)) return planned;
  const std::wstring full = nameInPlace(place, name);
  return DeleteFileW(full.c_str()) ? SystemError{} : lastSystemError();
}

// A directory's entries are journaled with the file system's own metadata:
// there is no call that syncs them.
void syncDirectory(const ReplacementPlace&) {}

}  // namespace vardo::platform

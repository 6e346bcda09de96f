#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/seamed_calls-posix.h"

namespace vardo::platform {
namespace {

constexpr int kLinkHops = 40;  // the system's own limit on links in a row

int descriptor(FileHandle handle) { return static_cast<int>(handle.value); }

// Every extended attribute of the file in name order; false when one of
// them could not be listed or read.
bool readAttributes(int fd, std::vector<FileAttribute>& attributes) {
  attributes.clear();
  std::string names;
  if (posix::listAttributes(fd, names)) return false;
  for (size_t start = 0; start < names.size();) {
    size_t end = names.find('\0', start);
    if (end == std::string::npos) end = names.size();
    FileAttribute attribute{names.substr(start, end - start), {}};
    start = end + 1;
    if (attribute.name.empty()) continue;
    if (posix::getAttribute(fd, attribute.name.c_str(), attribute.value)) return false;
    attributes.push_back(std::move(attribute));
  }
  std::sort(attributes.begin(), attributes.end(),
            [](const FileAttribute& a, const FileAttribute& b) { return a.name < b.name; });
  return true;
}

bool hasAttribute(const std::vector<FileAttribute>& attributes, const std::string& name) {
  return std::any_of(attributes.begin(), attributes.end(),
                     [&](const FileAttribute& attribute) { return attribute.name == name; });
}

// Makes the new file's attributes those of the old one: what it got on its
// own and the old one lacks goes, then each of the old ones is set. The
// access list is one of them (system.posix_acl_access), so it is set after
// the permission bits, which it agrees with. False on any refusal.
bool giveAttributes(int fd, const std::vector<FileAttribute>& wanted) {
  std::vector<FileAttribute> present;
  if (!readAttributes(fd, present)) return false;
  for (const FileAttribute& attribute : present) {
    if (!hasAttribute(wanted, attribute.name) && posix::removeAttribute(fd, attribute.name.c_str())) return false;
  }
  for (const FileAttribute& attribute : wanted) {
    if (posix::setAttribute(fd, attribute.name.c_str(), attribute.value)) return false;
  }
  return true;
}

}  // namespace

SystemError findReplacementPlace(const std::string& fileName, ReplacementPlace& place) {
  std::string name = fileName;
  int directoryFd = -1;
  for (int hop = 0;; ++hop) {
    size_t slash = name.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // A link's target is named relative to the link's own directory.
    int from = directoryFd >= 0 ? directoryFd : AT_FDCWD;
    int next = -1;
    SystemError error = posix::openDirectoryAt(from, directory.c_str(), false, next);
    if (directoryFd >= 0) posix::close(directoryFd);
    if (error) return error;
    directoryFd = next;
    struct stat info {};
    error = posix::lstatAt(directoryFd, base.c_str(), &info);
    if (!error) {
      if (!S_ISLNK(info.st_mode)) {
        place.directory.value = directoryFd;
        place.name = base;
        return {};
      }
      if (hop == kLinkHops) {
        error = systemError(ErrorKind::tooManyLinks);
      } else {
        error = posix::readLinkAt(directoryFd, base.c_str(), name);
      }
    }
    if (error) {
      posix::close(directoryFd);
      return error;
    }
  }
}

void releaseReplacementPlace(ReplacementPlace& place) {
  if (isOpen(place.directory)) posix::close(descriptor(place.directory));
  place.directory = FileHandle{};
  place.name.clear();
}

SystemError readFileIdentity(FileHandle file, FileIdentity& identity) {
  struct stat info {};
  if (SystemError error = posix::fstat(descriptor(file), &info)) return error;
  identity.owner = info.st_uid;
  identity.group = info.st_gid;
  identity.permissions = info.st_mode & 07777;
  identity.names = info.st_nlink;
  identity.attributesRead = readAttributes(descriptor(file), identity.attributes);
  return {};
}

bool newFileCanTakeItsPlace(const FileIdentity& identity) {
  return identity.names == 1 && identity.attributesRead;
}

SystemError createFileBeside(const ReplacementPlace& place, const std::string& name,
                             FileHandle& file) {
  int fd = -1;
  SystemError error =
      posix::openAt(descriptor(place.directory), name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600, fd);
  file.value = fd;
  return error;
}

bool directoryRefusesNewFile(SystemError error) {
  // The directory does not take new files from this user, or the name
  // would be too long.
  const int code = static_cast<int>(error.code);
  return code == EACCES || code == EPERM || code == EROFS || code == ENAMETOOLONG;
}

SystemError giveIdentity(FileHandle newFile, const FileIdentity& identity, bool& kept) {
  kept = false;
  const int fd = descriptor(newFile);
  const auto owner = static_cast<uid_t>(identity.owner);
  const auto group = static_cast<gid_t>(identity.group);
  const auto permissions = static_cast<mode_t>(identity.permissions);
  // The owner first: a change of owner clears the set-user and set-group bits.
  if (SystemError error = posix::fchown(fd, owner, group)) return error.code == EPERM ? SystemError{} : error;
  if (SystemError error = posix::fchmod(fd, permissions)) return error.code == EPERM ? SystemError{} : error;
  if (!giveAttributes(fd, identity.attributes)) return {};
  struct stat now {};
  if (SystemError error = posix::fstat(fd, &now)) return error;
  // The system may drop a set-group bit quietly, or turn an attribute it
  // took into something else.
  std::vector<FileAttribute> attributes;
  kept = now.st_uid == owner && now.st_gid == group && (now.st_mode & 07777) == permissions &&
         readAttributes(fd, attributes) && attributes == identity.attributes;
  return {};
}

SystemError replaceWithNewFile(const ReplacementPlace& place, const std::string& newName, FileHandle& newFile,
                               FileHandle& oldFile) {
  // A rename is not held up by other processes that have either file open.
  SystemError error = posix::renameAt(descriptor(place.directory), newName.c_str(), place.name.c_str());
  // The contents were on the disk before the rename: a refused close of
  // either file changes nothing.
  closeFile(newFile);
  closeFile(oldFile);
  return error;
}

SystemError removeBeside(const ReplacementPlace& place, const char* name) {
  return posix::unlinkAt(descriptor(place.directory), name);
}

void syncDirectory(const ReplacementPlace& place) {
  // The directory handle names files only; one that can be synced needs
  // read permission on the directory. Where that or the sync is refused (a
  // file system that does not sync directories), the new name's lasting
  // through a crash is left to the system, as other careful writers do.
  int fd = -1;
  if (posix::openDirectoryAt(descriptor(place.directory), ".", true, fd)) return;
  posix::fsync(fd);
  posix::close(fd);
}

}  // namespace vardo::platform

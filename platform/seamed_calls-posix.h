// The POSIX calls that the POSIX implementations of the layer share, each
// through the test seam and retried where a signal interrupted it. Included
// only by files named -posix.cpp.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/system_error.h"

namespace vardo::platform::posix {

// Descriptors are opened close-on-exec.
SystemError open(const char* path, int flags, mode_t mode, int& fd);
SystemError close(int fd);
SystemError fstat(int fd, struct stat* info);
SystemError flock(int fd, int operation);
SystemError fsync(int fd);
SystemError fchmod(int fd, mode_t mode);
SystemError fchown(int fd, uid_t owner, gid_t group);
// Files named relative to a directory descriptor (AT_FDCWD: the working
// directory), so that no full path is ever handed to the system.
SystemError openAt(int directoryFd, const char* name, int flags, mode_t mode, int& fd);
// A descriptor of the directory for naming files in it (O_PATH: needs no
// read permission), or with `forReading` one that can be synced and locked.
SystemError openDirectoryAt(int directoryFd, const char* name, bool forReading, int& fd);
SystemError lstatAt(int directoryFd, const char* name, struct stat* info);
SystemError readLinkAt(int directoryFd, const char* name, std::string& target);
SystemError renameAt(int directoryFd, const char* from, const char* to);
SystemError unlinkAt(int directoryFd, const char* name);
// Extended attributes of an open file (the access list is one of them). A
// file system without them lists none.
SystemError listAttributes(int fd, std::string& namesWithNulls);
SystemError getAttribute(int fd, const char* name, std::string& value);
SystemError setAttribute(int fd, const char* name, const std::string& value);
SystemError removeAttribute(int fd, const char* name);

}  // namespace vardo::platform::posix

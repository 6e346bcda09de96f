/*
 * Translates between errno codes and ErrorKind through one table, and fetches the texts of codes.
 * Several codes may share a kind, so going from code to kind and back can change the code: ENOTDIR
 * is notFound, and systemError(notFound) gives ENOENT.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

#include "platform/error_kind_table.h"

namespace vardo::platform {
namespace {

// The first code of a kind is the one systemError gives.
constexpr KindOfCode<int> kKinds[] = {
    {ENOENT, ErrorKind::notFound},
    {ENOTDIR, ErrorKind::notFound},
    {EACCES, ErrorKind::accessDenied},
    {EPERM, ErrorKind::notPermitted},
    {EROFS, ErrorKind::readOnlyMedium},
    {ETXTBSY, ErrorKind::busy},
    {ENXIO, ErrorKind::noDevice},
    {ENODEV, ErrorKind::noDevice},
    {ENAMETOOLONG, ErrorKind::invalidName},
    {EMFILE, ErrorKind::tooManyOpenFiles},
    {ENFILE, ErrorKind::tooManyOpenFiles},
    {EEXIST, ErrorKind::alreadyExists},
    {EWOULDBLOCK, ErrorKind::wouldBlock},
    {ENOSPC, ErrorKind::diskFull},
    {EDQUOT, ErrorKind::diskFull},
    {EFBIG, ErrorKind::fileTooLarge},
    {EPIPE, ErrorKind::brokenPipe},
    {EBADF, ErrorKind::badHandle},
    {EIO, ErrorKind::ioError},
    {EXDEV, ErrorKind::crossDevice},
    {EISDIR, ErrorKind::isDirectory},
    {ELOOP, ErrorKind::tooManyLinks},
    {EINVAL, ErrorKind::invalidArgument},
    {EINTR, ErrorKind::interrupted},
};

}  // namespace

ErrorKind errorKind(SystemError error) { return kindInTable(kKinds, error); }

SystemError systemError(ErrorKind kind) {
  return codeOfKind<int>(kKinds, kind, EPROTO);  // the fallback: a code of no kind above
}

std::string systemErrorText(SystemError error) {
  // The returned string is a copy, so later strerror calls cannot change it.
  return std::strerror(static_cast<int>(error.code));
}

const char* systemErrorTextNoHeap(SystemError error) {
  // Points into the C library's storage, not a copy: use it before the next strerror call.
  return std::strerror(static_cast<int>(error.code));
}

// Call this right after the failure, since any later library call may overwrite errno.
SystemError lastSystemError() { return {errno}; }

}  // namespace vardo::platform

// Files of the program: opened by name relative to the working directory,
// read and written at byte offsets, synced, cut and closed. Full names are
// formed only for messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system_error.h"

namespace vardo::platform {

// An open file or directory of the system; -1 when not open.
struct FileHandle {
  intptr_t value = -1;
};
inline bool isOpen(FileHandle handle) { return handle.value != -1; }

enum class FileKind { regular, pipe, directory, other };

// A piece of bytes for a gathered write.
struct BytePiece {
  const void* data;
  size_t bytes;
};

// Opens an existing file (never creates one) for reading and writing, or
// for reading only (`readOnly`) where the system refuses write access. A
// directory is refused (isDirectory) on every system.
// While the handle is open other processes may read the file but not write
// it. What holds that off differs by system: on Windows the share mode,
// which binds every process; on POSIX a shared advisory lock (flock), which
// holds off only processes that lock too (other runs of this program), and
// a file that such a process holds locked for writing is refused
// (wouldBlock). File systems without locks are used unlocked there.
// `refusedByOpen` tells a refusal of the open itself (a directory included;
// datafiles/open_refusal.h maps it to a failure) from one met after it (the
// lock).
// A pipe is not kept open: it is opened again for reading at first use, so
// that it never waits on its own other end.
struct OpenedFile {
  FileHandle handle;
  bool readOnly = false;
  FileKind kind = FileKind::other;
  int64_t bytes = 0;  // size of a regular file at the open
};
SystemError openExistingFile(const std::string& name, OpenedFile& file, bool& refusedByOpen);

// Opens a file (a pipe, at its first use) for reading only.
SystemError openForReading(const std::string& name, FileHandle& handle);

// Closes the handle (and lets go of what it held) and marks it closed.
SystemError closeFile(FileHandle& handle);

// The kind and size of an open file.
SystemError fileInfo(FileHandle handle, FileKind& kind, int64_t& bytes);

// One read of up to `bytes` at `offset` (or, with readNext, from where the
// last read ended); `got` 0 at the end of the file.
SystemError readAt(FileHandle handle, void* data, size_t bytes, int64_t offset, size_t& got);
SystemError readNext(FileHandle handle, void* data, size_t bytes, size_t& got);

// One gathered write of the pieces at `offset` (or, with writeNext, where
// the file stands: a pipe or device); `written` may fall short of the
// pieces' bytes, and the caller goes on with the rest.
SystemError writeAt(FileHandle handle, const BytePiece* pieces, int count, int64_t offset,
                    size_t& written);
SystemError writeNext(FileHandle handle, const BytePiece* pieces, int count, size_t& written);

// Puts what was written on the disk.
SystemError flushToDisk(FileHandle handle);

// Cuts the file (or extends it with zeros) to `bytes`.
SystemError cutFile(FileHandle handle, int64_t bytes);

// The file's full name for reports: the name itself when it is absolute or
// when the working directory's full name cannot be had.
std::string fullNameForMessages(const std::string& name);

// Whether a name begins at the root of the file system.
bool isAbsoluteName(const std::string& name);

}  // namespace vardo::platform

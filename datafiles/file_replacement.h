// New contents of a file are written to a file of their own beside it and
// put in place whole by the normal close (rename over the target). After a
// refused write, a failure report, a console event or a kill, the file holds
// either its complete old contents or its complete new contents.
//
// A file is replaced whole only when that keeps everything else about it:
// the directory takes a new file, the new file takes the old file's
// identity exactly (the platform says what that is and whether it holds:
// owner, group, permission bits, extended attributes and access list here),
// and the file has no other name (hard link) that would go on naming the old
// contents. Otherwise the new contents are written into the file itself,
// from the position of the first write on; the first write cuts the file
// after its last byte, and the close syncs it. Only a regular file is
// written at all: a pipe or device as an output is a failure (38).
#pragma once

#include "datafiles/channel_table.h"
#include "platform/files.h"
#include "platform/system_error.h"

namespace vardo {

// The system line of an output that is a named pipe.
inline constexpr const char* kNamedPipeOutputText =
    "a named pipe; an output must be a file or a device";

// Fails with 47 on a read-only channel and with 38 on a named pipe, before
// anything is written.
void requireWritableFile(Channel& channel);

// Makes the channel ready for its first or next write: fails as
// requireWritableFile does (nothing written) and, at the first write,
// either creates the new file holding the old bytes before `position`
// or settles on writing into the file itself (38 with the system's text when neither can
// be done).
void prepareWrite(Channel& channel);

// Writes the pieces at `offset` of the channel's output (the new file or
// the file itself when written into), whole; the system's refusal, if any.
platform::SystemError writePieces(Channel& channel, const platform::BytePiece* pieces, int count,
                                  int64_t offset);

// Moves buffered text into the output; the system's refusal, if any.
platform::SystemError flushText(Channel& channel);

// Flushes, syncs and renames the new file over the target, then syncs the
// directory as far as the system allows; a file written into itself is flushed
// and synced. On a refusal the new file is discarded and the run fails with
// 38. Does nothing when the channel has no new contents.
void commitNewContents(Channel& channel);

// Drops the new file, if any; the target keeps its old contents.
void discardNewContents(Channel& channel);

}  // namespace vardo

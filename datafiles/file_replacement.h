// New contents of a file are written to a file of their own beside it and
// put in place whole by the normal close (rename over the target). After a
// refused write, a failure report, a console event or a kill, the file holds
// either its complete old contents or its complete new contents.
#pragma once

#include <sys/uio.h>

#include "datafiles/channel_table.h"

namespace vardo {

// Makes the channel ready for its first or next write: fails with 47 on a
// read-only channel (nothing written) and, at the first write on a regular
// file, creates the new file holding the old bytes before `position` (38
// with the system's text when it cannot be made).
void prepareWrite(Channel& channel);

// Writes the pieces at `offset` of the channel's output (the new file, or
// the file itself for a device or pipe, where offset is ignored), whole;
// false with errno when the system refuses.
bool writePieces(Channel& channel, const iovec* pieces, int count, int64_t offset);

// Moves buffered text into the new file; false with errno on refusal.
bool flushText(Channel& channel);

// Flushes, syncs and renames the new file over the target and syncs the
// directory; on a refusal the new file is discarded and the run fails with
// 38. Does nothing when the channel has no new contents.
void putNewContentsInPlace(Channel& channel);

// Drops the new file, if any; the target keeps its old contents.
void discardNewContents(Channel& channel);

}  // namespace vardo

// The standard input, output and error of a run, and the writes of reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/system_error.h"

namespace vardo::platform {

// Puts the null device in place of each standard stream that is closed (the
// input for reading, output and error for writing), so that no file of the
// run ever takes its place. False when one cannot be filled.
bool fillClosedStandardStreams();

// A write beyond the file size limit or to a reader that has gone fails
// instead of ending the process.
void ignoreWriteSignals();

// The C library's standard output and error (iostreams, stdio) write their
// bytes unchanged too: no LF turned into CR LF, as Windows's text mode does.
void writeLibraryStreamsUnchanged();

// How a text line ends in the system's own text files: CR LF on Windows, LF
// on POSIX systems. For tools beside the run whose output is read by the
// system's own programs.
const char* systemLineEnd();

// One write of console bytes to the standard output, unchanged (no line-end
// translation); `written` may fall short.
SystemError writeStandardOutput(const char* data, size_t bytes, size_t& written);

// The writes of failure reports, which use no heap. Those to the standard
// error bypass the test seam, so that a planned refusal never hides a
// report; the appends to a file pass it, as a refused one sends the report
// to the standard error all the same.
// The whole buffer to the standard error.
SystemError writeStandardErrorWhole(const char* data, size_t bytes);
// The pieces (at most kMostLinePieces) to the standard error in one write,
// as one line.
inline constexpr int kMostLinePieces = 16;
void writeStandardErrorLine(const BytePiece* pieces, int count);
// Appends the whole buffer to the file, created if missing; `opened`
// tells whether a refusal came at the open or at the write.
SystemError appendToFile(const char* path, const char* data, size_t bytes, bool& opened);

// Held back on the calling thread while a report is written: the signals a
// write can raise (file size limit, reader gone), so that the write fails
// instead of ending the process; any of them raised meanwhile is taken
// away when they are let go. The record tells which of them were held back
// already, so that letting go puts the thread back as it was.
struct HeldWriteSignals {
  uint32_t heldBefore = 0;
};
HeldWriteSignals holdBackWriteSignals();
void letGoWriteSignals(HeldWriteSignals held);

}  // namespace vardo::platform

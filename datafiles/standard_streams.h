// The standard input, output and error of a run.
#pragma once

namespace vardo {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (0 for
// reading, 1 and 2 for writing), so that no file of the run ever gets one of
// them: a report or a console line written to a closed standard stream
// would otherwise land in whatever file took its number. Call first thing in
// the run. A descriptor that cannot be filled ends the process at once with
// failure 30's status, before anything is read or written.
void openMissingStandardStreams();

// A write beyond the process's file size limit, or to a standard output or
// error whose reader has gone, fails (EFBIG, EPIPE) instead of ending the
// process: a file or console write then fails with 38 and the system's
// text, and a report still leaves the failure's exit status.
void ignoreWriteSignals();

}  // namespace vardo

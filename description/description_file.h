// COMNEL.DAT: the text file through which the stages of the suite hand the
// problem description on to one another.
#pragma once

#include <cstdint>

#include "description/problem_description.h"

namespace vardo {

inline constexpr const char* kDescriptionFileName = "COMNEL.DAT";

// Opens COMNEL.DAT on the channel and reads every group into the description
// (re-creating nodeCodes and nodeValues). The channel stays open: the caller
// checks what was read while a failure can still name the file, then closes
// it. A node index outside 1 to nodeCount on a code or value line fails with
// 68. Every other failure is that of the channel or text layer. The reader
// itself is in description_reading.h.
// fileName: another file laid out as COMNEL.DAT (a kept copy), for the
// inspector; a run reads COMNEL.DAT.
void readProblemDescription(ProblemDescription& problem, int32_t channel,
                            const char* fileName = kDescriptionFileName);

// With freeDegrees the count of degrees of freedom whose code is 0 (the
// equation numbering's freeDegreeCount), and COMNEL.DAT still open on the channel
// so that the report names it: an equationCount below the free degrees of
// freedom ends the run with 69.
void checkEquationCount(const ProblemDescription& problem, int64_t freeDegrees, int32_t channel);

// Opens COMNEL.DAT on the channel and reads its header line alone (the
// counts), for a reader that needs only the shape of the tables. The channel
// stays open.
void readDescriptionHeader(ProblemDescription& problem, int32_t channel);

// Rewrites COMNEL.DAT on the channel from the description: the file is
// replaced whole when the channel closes. A code line goes out for each node
// with a nonzero code, a value line for each node with values (none when
// valueLineCount is 0 or less). The header carries each count as read when
// it matches the lines written, otherwise the number of lines written, so
// that the file always reads back as written.
void writeProblemDescription(const ProblemDescription& problem, int32_t channel);

}  // namespace vardo

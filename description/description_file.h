// COMNEL.DAT: the text file through which the stages of the suite hand the
// problem description on to one another.
#pragma once

#include <cstdint>

#include "description/problem_description.h"

namespace vardo {

inline constexpr const char* kDescriptionFileName = "COMNEL.DAT";

// Opens COMNEL.DAT on the channel, reads every group into the description
// (re-creating nodeCodes and nodeValues), derives the equation numbering and
// closes the channel. A node index outside 1 to nodeCount on a code or value
// line fails with 68; an equationCount below the number of free degrees of
// freedom fails with 69. Every other failure is that of the channel or text
// layer.
void readProblemDescription(ProblemDescription& problem, int32_t channel);

// Rewrites COMNEL.DAT on the channel from the description: the file is
// replaced whole when the channel closes.
void writeProblemDescription(const ProblemDescription& problem, int32_t channel);

// The number of code lines and value lines that the writer writes: one code
// line for each node with a nonzero code, one value line for each node with
// values (none at all when valueLineCount is 0 or less).
int64_t codeLinesToWrite(const ProblemDescription& problem);
int64_t valueLinesToWrite(const ProblemDescription& problem);

// The counts as the header line carries them: as read when they match the
// lines written, otherwise the number of lines written, so that the file
// always reads back as written.
int32_t codeLineCountToWrite(const ProblemDescription& problem);
int32_t valueLineCountToWrite(const ProblemDescription& problem);

}  // namespace vardo

// vardo-inspect dump: the values of a binary data file, one per line, after
// lines starting with "#" that describe the file and its framing.
#pragma once

#include "inspect/command_line.h"

namespace vardo::inspect {

// Exit status: 0, 1 when the file's framing is broken (dumped as far as it
// is sound), 2 when it cannot be dumped at all.
int runDump(const Options& options);

}  // namespace vardo::inspect

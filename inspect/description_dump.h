// vardo-inspect dump of COMNEL.DAT (or a copy of it): the description as the
// run's reader takes it.
#pragma once

#include <string>

#include "inspect/command_line.h"

namespace vardo::inspect {

// Exit status: 0, or 2 when the run's reader refuses the file.
int dumpDescription(const std::string& path, Format format);

}  // namespace vardo::inspect

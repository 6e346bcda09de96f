// The byte-order rule of VARDO_BIG_ENDIAN: which binary files of a run are
// stored big-endian.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/run_settings.h"

namespace vardo {

// True when the list covers a binary file open on the channel under the full
// path: "all", the channel's number, or an extension that ends the path
// (compared as written, letter case included).
bool listCoversFile(const BigEndianList& list, int32_t channel, std::string_view fullPath);

// Registers the rule with the channel layer when the run's settings list any
// big-endian file; without the setting every binary file stays
// little-endian. Call at the start of the run, after startRunSettings.
void installByteOrderSetting();

}  // namespace vardo

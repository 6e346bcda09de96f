// The channel numbers of a run. Channels that files are opened on run from 0
// to kChannelLimit - 1; the console is a channel of its own that is never
// opened or closed.
#pragma once

#include <cstdint>

namespace vardo {

inline constexpr int32_t kChannelLimit = 100;

// The console (the standard output): text written to it goes straight out.
inline constexpr int32_t kConsole = -1;

// The channel of the files that the main sequence takes one after another,
// and the one that holds the node displacements open beside them.
inline constexpr int32_t kMainChannel = 2;
inline constexpr int32_t kDisplacementChannel = 3;

}  // namespace vardo

// vardo-inspect summary: right-hand sides (steps or iterations in order)
// reduced to what an engineer looks at first: BMAX and where it sits, the
// L2 norm, the largest magnitude per direction, the largest entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/command_line.h"

namespace vardo::inspect {

struct LargestEntry {
  int64_t equation = 0;
  int32_t node = 0;  // 0: unknown
  int32_t dof = 0;
  double value = 0.0;
};

struct RhsSummary {
  std::string name;
  int64_t equations = 0;
  float bmax = 0.0f;        // as the run finds it
  LargestEntry atBmax;      // the first equation whose magnitude is BMAX
  double norm = 0.0;        // L2
  std::vector<double> largestPerDof;  // when the case is known
  std::vector<LargestEntry> largest;  // by magnitude, the first equation first among equals
};

// Draws BMAX and the L2 norm of each summary on a log scale: a
// self-contained SVG document.
std::string convergenceSvg(const std::vector<RhsSummary>& summaries);

// Exit status: 0, or 2 when a file cannot be read.
int runSummary(const Options& options);

}  // namespace vardo::inspect

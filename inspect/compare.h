// vardo-inspect compare: two real64 record files value by value.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/command_line.h"

namespace vardo::inspect {

// What the comparison finds over two rows of values.
struct Comparison {
  int64_t countA = 0;
  int64_t countB = 0;
  int64_t differing = 0;         // values whose bits differ (any NaN matches any NaN)
  double largestAbsolute = 0.0;
  double largestRelative = 0.0;  // |a - b| / max(|a|, |b|)
  double largestUlps = 0.0;      // representable doubles between a and b
  int64_t firstDifference = 0;   // 1-based; 0 when none
};

Comparison compareValues(const std::vector<double>& a, const std::vector<double>& b);

// Exit status: 0 when the values are the same (or within --tolerance), 1
// when they differ, 2 when a file cannot be read.
int runCompare(const Options& options);

}  // namespace vardo::inspect

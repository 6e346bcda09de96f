// vardo-inspect compare: two real64 record files value by value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "inspect/command_line.h"

namespace vardo::inspect {

// What the comparison finds over two rows of values.
struct Comparison {
  int64_t countA = 0;
  int64_t countB = 0;
  int64_t differing = 0;         // values whose bits differ (any NaN matches any NaN)
  bool beyondTolerance = false;  // a NaN against a number, or values only one file holds
  double largestAbsolute = 0.0;
  double largestRelative = 0.0;  // |a - b| / max(|a|, |b|)
  uint64_t largestUlps = 0;      // representable doubles between a and b, exact
  bool ulpsUnbounded = false;    // a pair has no distance (NaN, a missing value)
  int64_t firstDifference = 0;   // 1-based; 0 when none
};

// Two files are the same when no value differs, or, with a tolerance, when
// they hold as many values, none is a NaN against a number, and the largest
// relative difference is within it.
bool withinTolerance(const Comparison& result, const std::optional<double>& tolerance);

Comparison compareValues(const std::vector<double>& a, const std::vector<double>& b);

// Exit status: 0 when the values are the same (or within --tolerance), 1
// when they differ, 2 when a file cannot be read.
int runCompare(const Options& options);

}  // namespace vardo::inspect

// vardo-inspect compare: two real64 record files value by value.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/command_line.h"

namespace vardo::inspect {

// A pair of numbers matches when |a - b| <= absolute + relative * |b|.
struct Tolerance {
  bool given = false;
  double relative = 0.0;
  double absolute = 0.0;
};

// An entry whose bits differ (or that only one file holds).
struct Difference {
  int64_t index = 0;  // from 1
  bool inA = true;
  bool inB = true;
  double a = 0.0;
  double b = 0.0;
  bool signChange = false;  // one negative, the other positive
  bool beyond = false;      // no tolerance, or beyond it
};

// What the comparison finds over two rows of values.
struct Comparison {
  int64_t countA = 0;
  int64_t countB = 0;
  int64_t differing = 0;         // values whose bits differ (any NaN matches any NaN)
  int64_t beyondTolerance = 0;   // differing and not within the tolerance (all of them without one)
  int64_t signChanges = 0;
  double largestAbsolute = 0.0;
  double largestRelative = 0.0;  // |a - b| / max(|a|, |b|)
  uint64_t largestUlps = 0;      // representable doubles between a and b, exact, over pairs of one sign
  bool ulpsUnbounded = false;    // a pair has no distance (NaN, a missing value)
  int64_t firstDifference = 0;   // 1-based; 0 when none
  std::vector<Difference> differences;
};

// A NaN matches only a NaN, whatever the tolerance; a value only one file
// holds matches nothing.
Comparison compareValues(const std::vector<double>& a, const std::vector<double>& b,
                         const Tolerance& tolerance = {});

// The files are the same: every pair has the same bits or is within the
// tolerance.
inline bool withinTolerance(const Comparison& result) { return result.beyondTolerance == 0; }

// Exit status: 0 when the values are the same (or within the tolerance), 1
// when they differ, 2 when a file cannot be read.
int runCompare(const Options& options);

}  // namespace vardo::inspect

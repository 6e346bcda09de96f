#include "inspect/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "inspect/library_calls.h"
#include "inspect/output.h"
#include "inspect/real_text.h"
#include "inspect/record_file.h"

namespace vardo::inspect {
namespace {

bool sameBits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  uint64_t x, y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  return x == y;
}

// Doubles in their order as integers: -0 and 0 are neighbours of each other.
int64_t orderedBits(double value) {
  int64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
}

uint64_t ulpDistance(double a, double b) {
  const __int128 distance = static_cast<__int128>(orderedBits(a)) - orderedBits(b);
  return static_cast<uint64_t>(distance < 0 ? -distance : distance);
}

double relativeDifference(double a, double b, double absolute) {
  double scale = std::max(std::fabs(a), std::fabs(b));
  if (scale == 0.0) return 0.0;
  if (std::isinf(scale) || std::isnan(absolute)) return std::numeric_limits<double>::infinity();
  return absolute / scale;
}

// Every value of every record, in file order.
bool readValues(const std::string& path, std::vector<double>& values, std::string& message) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  RecordFile file = readRecordFile(name == "u.UNF" ? 3 : 2, path, 8, false);
  if (file.openFailure) {
    message = failureLine(*file.openFailure);
    return false;
  }
  if (file.fault) {
    message = file.fullPath + ": " + faultText(file, *file.fault, static_cast<int64_t>(file.records.size()) + 1);
    return false;
  }
  for (const RecordContents& record : file.records) {
    for (int64_t i = 0; i < record.valueCount; ++i) values.push_back(real64At(record, i));
  }
  return true;
}

}  // namespace

bool withinTolerance(const Comparison& result, const std::optional<double>& tolerance) {
  if (result.differing == 0) return true;
  if (!tolerance || result.beyondTolerance || result.countA != result.countB) return false;
  return result.largestRelative <= *tolerance;
}

Comparison compareValues(const std::vector<double>& a, const std::vector<double>& b) {
  Comparison result;
  result.countA = static_cast<int64_t>(a.size());
  result.countB = static_cast<int64_t>(b.size());
  const int64_t common = std::min(result.countA, result.countB);
  for (int64_t i = 0; i < common; ++i) {
    if (sameBits(a[i], b[i])) continue;
    ++result.differing;
    if (result.firstDifference == 0) result.firstDifference = i + 1;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (std::isnan(a[i]) || std::isnan(b[i])) {
      // A NaN matches only a NaN: against anything else it has no distance
      // and no tolerance covers it.
      result.beyondTolerance = result.ulpsUnbounded = true;
      result.largestAbsolute = result.largestRelative = kInfinity;
      continue;
    }
    double absolute = std::fabs(a[i] - b[i]);
    if (std::isnan(absolute)) absolute = kInfinity;  // inf - inf
    result.largestAbsolute = std::max(result.largestAbsolute, absolute);
    result.largestRelative = std::max(result.largestRelative, relativeDifference(a[i], b[i], absolute));
    result.largestUlps = std::max(result.largestUlps, ulpDistance(a[i], b[i]));
  }
  // Values that only one file holds differ from nothing.
  const int64_t extra = std::max(result.countA, result.countB) - common;
  if (extra > 0) {
    result.differing += extra;
    if (result.firstDifference == 0) result.firstDifference = common + 1;
    result.beyondTolerance = result.ulpsUnbounded = true;
    result.largestAbsolute = result.largestRelative = std::numeric_limits<double>::infinity();
  }
  return result;
}

int runCompare(const Options& options) {
  std::vector<double> a, b;
  std::string message;
  if (!readValues(options.operands[0], a, message) || !readValues(options.operands[1], b, message)) {
    std::fprintf(stderr, "vardo-inspect: %s\n", message.c_str());
    return 2;
  }
  const Comparison result = compareValues(a, b);
  Output out;
  out.line("values: " + std::to_string(result.countA) + " in " + options.operands[0] + ", " +
           std::to_string(result.countB) + " in " + options.operands[1]);
  out.line("differing in their bits: " + std::to_string(result.differing));
  out.line("largest absolute difference: " + realText(result.largestAbsolute));
  out.line("largest relative difference: " + realText(result.largestRelative));
  out.line("largest distance in units in the last place: " +
           (result.ulpsUnbounded ? std::string("inf") : std::to_string(result.largestUlps)));
  if (result.firstDifference == 0) {
    out.line("first difference: none");
  } else {
    const int64_t i = result.firstDifference - 1;
    auto at = [&](const std::vector<double>& values) {
      return i < static_cast<int64_t>(values.size()) ? realText(values[i]) : std::string("(none)");
    };
    out.line("first difference: index " + std::to_string(result.firstDifference) + ": " + at(a) +
             " against " + at(b));
  }
  out.flush();
  return withinTolerance(result, options.tolerance) ? 0 : 1;
}

}  // namespace vardo::inspect

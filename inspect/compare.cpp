/*
 * Compares two files of 8-byte reals position by position and reports where and by how much they
 * differ, as text or CSV. Both files are read whole into vectors; the comparison turns these into
 * totals and a list of differing entries, and the run function only formats that result. Bits
 * decide what is listed, while the tolerance decides the exit status, so a run can list
 * differences and still return 0. Rows carry node and degree of freedom only where the case's
 * numbering is known and its equation count equals the first file's length.
 */
#include "inspect/compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "inspect/case_numbering.h"
#include "inspect/library_calls.h"
#include "inspect/output.h"
#include "inspect/real_text.h"
#include "inspect/record_file.h"

namespace vardo::inspect {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Compares representations rather than using ==, so 0.0 and -0.0 count as different while two NaNs
// match whatever their payloads.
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
  // Negative doubles have the sign bit set, and their integers grow as the values fall;
  // subtracting from the minimum mirrors them into numeric order. The bits of -0.0 are the minimum
  // itself and give 0, and the negative value closest to zero gives -1.
  return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
}

// The subtraction is done in 128 bits because two values far apart on opposite sides of zero can
// differ by more than an int64_t holds. The magnitude still fits the unsigned result.
uint64_t ulpDistance(double a, double b) {
  const __int128 distance = static_cast<__int128>(orderedBits(a)) - orderedBits(b);
  return static_cast<uint64_t>(distance < 0 ? -distance : distance);
}

// The caller passes |a - b| as absolute. For 2.0 and 2.5 that is 0.5 over a scale of 2.5, giving
// 0.2. Two zeros return 0 before the division, and an infinite scale returns infinity instead of
// the NaN of inf / inf.
double relativeDifference(double a, double b, double absolute) {
  double scale = std::max(std::fabs(a), std::fabs(b));
  if (scale == 0.0) return 0.0;
  if (std::isinf(scale) || std::isnan(absolute)) return kInfinity;
  return absolute / scale;
}

// Every value of every record, in file order.
bool readValues(const std::string& path, std::vector<double>& values, std::string& message) {
  std::string name = std::filesystem::path(path).filename().string();
  RecordFile file = readRecordFile(name == "u.UNF" ? 3 : 2, path, 8, false);
  if (file.openFailure) {
    message = failureLine(*file.openFailure);
    return false;
  }
  // A fault rejects the whole file, even when sound records came before it. With three records
  // read, the message is built for record 4.
  if (file.fault) {
    message = file.fullPath + ": " + faultText(file, *file.fault, static_cast<int64_t>(file.records.size()) + 1);
    return false;
  }
  // Record boundaries are dropped here: two files that split the same values into different
  // records compare as equal.
  for (const RecordContents& record : file.records) {
    for (int64_t i = 0; i < record.valueCount; ++i) values.push_back(real64At(record, i));
  }
  return true;
}

}  // namespace

Comparison compareValues(const std::vector<double>& a, const std::vector<double>& b, const Tolerance& tolerance) {
  Comparison result;
  result.countA = static_cast<int64_t>(a.size());
  result.countB = static_cast<int64_t>(b.size());
  const int64_t common = std::min(result.countA, result.countB);
  for (int64_t i = 0; i < common; ++i) {
    if (sameBits(a[i], b[i])) continue;
    Difference difference{i + 1, true, true, a[i], b[i]};
    ++result.differing;
    if (result.firstDifference == 0) result.firstDifference = i + 1;
    if (std::isnan(a[i]) || std::isnan(b[i])) {
      // A NaN matches only a NaN: against anything else it has no distance
      // and no tolerance covers it.
      result.ulpsUnbounded = true;
      // Later pairs go through std::max, which cannot lower an infinity, so one unmeasurable pair
      // fixes both maxima for the rest of the run.
      result.largestAbsolute = result.largestRelative = kInfinity;
      difference.beyond = true;
    } else {
      double absolute = std::fabs(a[i] - b[i]);
      if (std::isnan(absolute)) absolute = kInfinity;  // inf - inf
      result.largestAbsolute = std::max(result.largestAbsolute, absolute);
      result.largestRelative = std::max(result.largestRelative, relativeDifference(a[i], b[i], absolute));
      difference.signChange = (a[i] < 0.0 && b[i] > 0.0) || (a[i] > 0.0 && b[i] < 0.0);
      // Pairs of opposite sign stay out of the ulp maximum, which their distance across zero would
      // swamp. A zero on either side is no sign change, so 0.0 against -0.0 still contributes its
      // distance of 0.
      if (difference.signChange) {
        ++result.signChanges;
      } else {
        result.largestUlps = std::max(result.largestUlps, ulpDistance(a[i], b[i]));
      }
      // The limit grows with b alone, so swapping the files can change the verdict. With a
      // relative tolerance of 0.02, 1.01 against 1.0 is within. The negated <= makes a NaN limit,
      // such as 0 * inf, count as beyond.
      difference.beyond = !tolerance.given || !(absolute <= tolerance.absolute + tolerance.relative * std::fabs(b[i]));
    }
    if (difference.beyond) ++result.beyondTolerance;
    result.differences.push_back(difference);
  }
  // Values that only one file holds differ from nothing.
  const int64_t extra = std::max(result.countA, result.countB) - common;
  // With 5 values against 3, common is 3 and extra is 2: entries 4 and 5 are listed as beyond any
  // tolerance, and the first difference is 4 unless an earlier pair differed.
  if (extra > 0) {
    result.differing += extra;
    result.beyondTolerance += extra;
    if (result.firstDifference == 0) result.firstDifference = common + 1;
    result.ulpsUnbounded = true;
    result.largestAbsolute = result.largestRelative = kInfinity;
    const bool inA = result.countA > result.countB;
    for (int64_t i = common; i < common + extra; ++i) {
      // The 0.0 on the missing side is only a filler; inA and inB must be checked before a or b is
      // used.
      Difference difference{i + 1, inA, !inA, inA ? a[i] : 0.0, inA ? 0.0 : b[i]};
      difference.beyond = true;
      result.differences.push_back(difference);
    }
  }
  return result;
}

int runCompare(const Options& options) {
  std::vector<double> a, b;
  std::string message;
  // The second file is not read when the first fails, so the message belongs to the file that
  // stopped the run. The operands are indexed unchecked, so the caller must supply two.
  if (!readValues(options.operands[0], a, message) || !readValues(options.operands[1], b, message)) {
    errorLine(message);
    return 2;
  }
  Tolerance tolerance;
  // Either option alone turns the tolerance on, with the other term left at 0.
  tolerance.given = options.tolerance.has_value() || options.absolute.has_value();
  tolerance.relative = options.tolerance.value_or(0.0);
  tolerance.absolute = options.absolute.value_or(0.0);
  const Comparison result = compareValues(a, b, tolerance);

  // Node and degree of freedom of each equation, where the files are
  // right-hand sides of a case that is known: --case, else the first
  // file's directory.
  const std::string directory = options.caseDirectory.empty()
                                    ? std::filesystem::path(options.operands[0]).parent_path().string()
                                    : options.caseDirectory;
  CaseNumbering numbering;
  loadCaseNumbering(numbering, descriptionIn(directory));
  // A case that cannot be loaded is no error here: it only costs the node and dof columns.
  const bool places = numbering.known && result.countA == numbering.problem.equationCount;

  const bool csv = options.format == Format::csv;
  const std::string none = csv ? "" : "-";
  auto valueOf = [&](bool present, double value) { return present ? realText(value) : std::string(csv ? "" : "(none)"); };
  auto row = [&](const Difference& d) {
    const char* sep = csv ? "," : " ";
    std::string line = std::to_string(d.index);
    if (places) {
      const EquationPlace place = placeOfEquation(numbering.problem, d.index);
      line += sep + (place.node ? std::to_string(place.node) : none) + sep +
              (place.node ? std::to_string(place.dof) : none);
    }
    line += sep + valueOf(d.inA, d.a) + sep + valueOf(d.inB, d.b) + sep;
    const bool both = d.inA && d.inB && !std::isnan(d.a) && !std::isnan(d.b);
    line += both ? realText(d.b - d.a) : none;
    line += sep;
    if (csv) {
      line += both && !d.signChange ? std::to_string(ulpDistance(d.a, d.b)) : "";
      line += std::string(",") + (d.signChange ? "1" : "0") + "," + (d.beyond ? "1" : "0");
    } else {
      // Text output puts a sign change in the ulps column, while CSV leaves that field empty and
      // uses its own 0/1 column.
      line += d.signChange ? "sign-change" : both ? std::to_string(ulpDistance(d.a, d.b)) : "-";
      if (tolerance.given) line += d.beyond ? " beyond" : " within";
    }
    return line;
  };
  const std::string columns = std::string(places ? "index node dof " : "index ") + "a b b-a ulps";

  Output out;
  if (csv) {
    // The header is written with spaces and then converted, so "b-a" becomes "b_a" in CSV.
    std::string header = columns + " sign_change beyond";
    std::replace(header.begin(), header.end(), ' ', ',');
    std::replace(header.begin(), header.end(), '-', '_');
    out.line(header);
    for (const Difference& d : result.differences) out.line(row(d));
    out.flush();
    return withinTolerance(result) ? 0 : 1;
  }
  out.line("values: " + std::to_string(result.countA) + " in " + options.operands[0] + ", " +
           std::to_string(result.countB) + " in " + options.operands[1]);
  out.line("differing in their bits: " + std::to_string(result.differing));
  if (tolerance.given) {
    out.line("beyond the tolerance |a - b| <= " + realText(tolerance.absolute) + " + " + realText(tolerance.relative) +
             " * |b|: " + std::to_string(result.beyondTolerance));
  }
  out.line("largest absolute difference: " + realText(result.largestAbsolute));
  out.line("largest relative difference: " + realText(result.largestRelative));
  out.line("largest distance in units in the last place: " +
           (result.ulpsUnbounded ? std::string("inf") : std::to_string(result.largestUlps)) +
           (result.signChanges > 0 ? " (over the pairs of one sign)" : ""));
  out.line("changes of sign: " + std::to_string(result.signChanges));
  if (result.firstDifference == 0) {
    out.line("first difference: none");
  } else {
    // A nonzero firstDifference means at least one entry was pushed, so front() exists; entries
    // are pushed in index order, which makes it the first.
    const Difference& first = result.differences.front();
    out.line("first difference: index " + std::to_string(first.index) + ": " + valueOf(first.inA, first.a) +
             " against " + valueOf(first.inB, first.b));
    out.line("# differences" + std::string(places ? " (node and dof by " + numbering.fullPath + ")" : "") + ": " +
             columns);
    for (const Difference& d : result.differences) out.line(row(d));
  }
  out.flush();
  return withinTolerance(result) ? 0 : 1;
}

}  // namespace vardo::inspect

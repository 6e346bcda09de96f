/*
 * Collects errors and warnings in the order they are reported, keeps a running count of both, and
 * formats single entries and the closing totals.
 */
#include "inspect/diagnostics.h"

namespace vardo::inspect {

void Diagnostics::error(const std::string& file, Place place, int32_t number, const std::string& text) {
  list.push_back({file, place, true, number, text});
  ++errors;
}

void Diagnostics::warning(const std::string& file, Place place, const std::string& text) {
  list.push_back({file, place, false, 0, text});
  ++warnings;
}

void Diagnostics::append(const Diagnostics& later) {
  list.insert(list.end(), later.list.begin(), later.list.end());
  // Totals are added, not recounted, so they agree with the list only while entries arrive through
  // these methods.
  errors += later.errors;
  warnings += later.warnings;
}

// Goes by list order, so the order of append calls decides which number is returned.
int32_t Diagnostics::firstFailure() const {
  for (const Diagnostic& diagnostic : list) {
    if (diagnostic.error) return diagnostic.number;
  }
  return 0;
}

std::string diagnosticLine(const Diagnostic& d) {
  std::string line = d.file;
  // A line takes precedence over a record.
  if (d.place.line > 0) {
    line += ":" + std::to_string(d.place.line);
    if (d.place.column > 0) line += ":" + std::to_string(d.place.column);
  } else if (d.place.record > 0) {
    line += ":record " + std::to_string(d.place.record);
  }
  line += d.error ? ": error: " : ": warning: ";
  return line + d.text;
}

std::string summaryLine(const Diagnostics& diagnostics) {
  return std::to_string(diagnostics.errors) + " errors, " + std::to_string(diagnostics.warnings) +
         " warnings";
}

}  // namespace vardo::inspect

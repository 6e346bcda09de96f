// The problems that check finds, one per line:
//   FILE:LINE:COLUMN: error: TEXT       (a place in a text file)
//   FILE:record R: warning: TEXT        (a record of a binary file)
//   FILE: error: TEXT                   (the file as a whole)
// then "N errors, M warnings".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vardo::inspect {

// Where a problem lies; 0 for what does not apply.
struct Place {
  int64_t line = 0;
  int64_t column = 0;
  int64_t record = 0;
};

struct Diagnostic {
  std::string file;
  Place place;
  bool error = false;
  int32_t number = 0;  // errors: the failure a run would report
  std::string text;
};

struct Diagnostics {
  std::vector<Diagnostic> list;
  int64_t errors = 0;
  int64_t warnings = 0;

  void error(const std::string& file, Place place, int32_t number, const std::string& text);
  void warning(const std::string& file, Place place, const std::string& text);
  void append(const Diagnostics& later);
  // The failure named first, 0 when there is no error.
  int32_t firstFailure() const;
};

std::string diagnosticLine(const Diagnostic& diagnostic);
std::string summaryLine(const Diagnostics& diagnostics);

}  // namespace vardo::inspect

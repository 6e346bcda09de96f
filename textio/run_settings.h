// Environment settings of a run: the byte order of binary files and where
// failure reports go. Without any of them nothing changes.
//
//   VARDO_BIG_ENDIAN   comma-separated items: all, a channel number (2), or a
//                      file-name extension with its dot (.unf), compared as
//                      written; the binary files they cover are big-endian
//   VARDO_REPORT_LOG   every report is also appended to this file
//   VARDO_REPORT_FILE  reports are appended to this file instead of the
//                      standard error
//   VARDO_CALL_CHAIN   0: no call-chain listing (default 1)
//   VARDO_QUIET        1: no report is shown; the log still receives it
//
// The settings are read and checked once at the start of the run, before
// anything is printed or any file touched. A value that cannot be taken ends
// the run with 70, so that a typo never silently changes what a run reads or
// writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vardo {

// Which binary files are stored big-endian.
// Channel numbers that VARDO_BIG_ENDIAN may list: 0 to 99.
inline constexpr int32_t kSettingChannelLimit = 100;

struct BigEndianList {
  bool all = false;
  std::vector<int32_t> channels;
  std::vector<std::string> extensions;  // each with its leading dot
};

struct RunSettings {
  BigEndianList bigEndian;
  std::string reportLog;   // empty: no log
  std::string reportFile;  // empty: reports go to the standard error
  bool callChain = true;
  bool quiet = false;
};

// Looks a setting up by name: its value, or nullptr when it is not set.
using SettingLookup = std::function<const char*(const char* name)>;

// Reads every setting through lookup into settings. On the first value that
// cannot be taken returns false with refused set to "NAME=value"; settings
// are then left as they were.
bool readRunSettings(const SettingLookup& lookup, RunSettings& settings, std::string& refused);

// Reads the settings from the process environment into the run's one
// settings record. A refused value ends the run with 70, reported with the
// default settings (to the standard error; no log or report file is touched).
void startRunSettings();

// The run's settings (the defaults until startRunSettings has run).
const RunSettings& runSettings();

}  // namespace vardo

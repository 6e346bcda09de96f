#include "textio/run_settings.h"

#include <cstdlib>
#include <string_view>

#include "textio/failure.h"

namespace vardo {
namespace {

// The run's one settings record, written once at the start of the run before
// the console event thread exists, read-only afterwards.
RunSettings theRunSettings;

// A channel number: decimal digits only, 0 to 99 (the channels that files
// can be opened on).
bool parseChannelNumber(std::string_view item, int32_t& channel) {
  if (item.empty() || item.size() > 9) return false;
  int32_t value = 0;
  for (char c : item) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value >= kSettingChannelLimit) return false;
  channel = value;
  return true;
}

// An extension: a dot and at least one more character, no directory
// separator (it could never end a file's name).
bool isExtension(std::string_view item) {
  return item.size() >= 2 && item[0] == '.' && item.find('/') == std::string_view::npos;
}

bool parseBigEndianList(std::string_view value, BigEndianList& list) {
  BigEndianList parsed;
  for (;;) {
    size_t comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    int32_t channel = 0;
    if (item == "all") {
      parsed.all = true;
    } else if (parseChannelNumber(item, channel)) {
      parsed.channels.push_back(channel);
    } else if (isExtension(item)) {
      parsed.extensions.emplace_back(item);
    } else {
      return false;  // empty items, blanks and unknown words alike
    }
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  list = std::move(parsed);
  return true;
}

bool parseBoolean(std::string_view value, bool& flag) {
  if (value == "0") {
    flag = false;
  } else if (value == "1") {
    flag = true;
  } else {
    return false;
  }
  return true;
}

bool parsePath(std::string_view value, std::string& path) {
  if (value.empty()) return false;
  path = value;
  return true;
}

}  // namespace

bool readRunSettings(const SettingLookup& lookup, RunSettings& settings, std::string& refused) {
  RunSettings read;
  struct Setting {
    const char* name;
    std::function<bool(std::string_view)> take;
  };
  const Setting table[] = {
      {"VARDO_BIG_ENDIAN", [&](std::string_view v) { return parseBigEndianList(v, read.bigEndian); }},
      {"VARDO_REPORT_LOG", [&](std::string_view v) { return parsePath(v, read.reportLog); }},
      {"VARDO_REPORT_FILE", [&](std::string_view v) { return parsePath(v, read.reportFile); }},
      {"VARDO_CALL_CHAIN", [&](std::string_view v) { return parseBoolean(v, read.callChain); }},
      {"VARDO_QUIET", [&](std::string_view v) { return parseBoolean(v, read.quiet); }},
  };
  for (const auto& setting : table) {
    const char* value = lookup(setting.name);
    if (value == nullptr) continue;
    if (!setting.take(value)) {
      refused = std::string(setting.name) + "=" + value;
      return false;
    }
  }
  settings = std::move(read);
  return true;
}

void startRunSettings() {
  RunSettings settings;
  std::string refused;
  if (!readRunSettings([](const char* name) { return std::getenv(name); }, settings, refused)) {
    FailureReport report;
    report.number = kInvalidSetting;
    report.detailText = refused;
    failRun(report);
  }
  theRunSettings = std::move(settings);
}

const RunSettings& runSettings() { return theRunSettings; }

}  // namespace vardo

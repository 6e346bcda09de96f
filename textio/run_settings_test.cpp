/*
 * Checks how setting values are parsed and how a bad one ends a run. The RunSettings tests feed
 * readRunSettings from maps in memory, so the process environment is neither read nor changed by
 * them. The StartRunSettings tests need the real environment and the run's record, so they work
 * inside runInChild and are judged by what the child leaves behind: exit code, output and files.
 */
#include "textio/run_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string_view>

#include "tests/support/child_process.h"

namespace vardo {
namespace {

using Environment = std::map<std::string, std::string>;

// The result holds a reference to the map and hands out pointers into its strings, so the map must
// outlive the lookup and stay unchanged while a pointer is in use. A name with an empty value
// gives "", not nullptr, which is how the tests tell "set to nothing" from "not set".
SettingLookup lookupIn(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

TEST(RunSettings, NothingSetKeepsEveryDefault) {
  RunSettings settings;
  std::string refused;
  Environment none;
  ASSERT_TRUE(readRunSettings(lookupIn(none), settings, refused));
  EXPECT_FALSE(settings.bigEndian.all);
  EXPECT_TRUE(settings.bigEndian.channels.empty());
  EXPECT_TRUE(settings.bigEndian.extensions.empty());
  EXPECT_EQ(settings.reportLog, "");
  EXPECT_EQ(settings.reportFile, "");
  EXPECT_TRUE(settings.callChain);
  EXPECT_FALSE(settings.quiet);
}

TEST(RunSettings, AcceptedValuesAreTakenAsWritten) {
  Environment environment = {
      {"VARDO_BIG_ENDIAN", "3,.unf,all,0,.UNF,99,.tar.gz"},
      {"VARDO_REPORT_LOG", "logs/run.log"},
      {"VARDO_REPORT_FILE", "/tmp/reports with blanks.txt"},
      {"VARDO_CALL_CHAIN", "0"},
      {"VARDO_QUIET", "1"},
  };
  RunSettings settings;
  std::string refused;
  ASSERT_TRUE(readRunSettings(lookupIn(environment), settings, refused)) << refused;
  EXPECT_TRUE(settings.bigEndian.all);
  // Items of different sorts may be mixed: the channels keep their written order, "all" does not
  // stop the items after it from being stored, and 99 is the highest number below
  // kSettingChannelLimit.
  EXPECT_EQ(settings.bigEndian.channels, (std::vector<int32_t>{3, 0, 99}));
  EXPECT_EQ(settings.bigEndian.extensions, (std::vector<std::string>{".unf", ".UNF", ".tar.gz"}));
  EXPECT_EQ(settings.reportLog, "logs/run.log");
  EXPECT_EQ(settings.reportFile, "/tmp/reports with blanks.txt");
  EXPECT_FALSE(settings.callChain);
  EXPECT_TRUE(settings.quiet);

  // The same settings object is used again while it still holds the first reading, so anything
  // left over would show: the channels must be {2}, not {3, 0, 99, 2}, and "all" must go back to
  // false.
  Environment flipped = {{"VARDO_CALL_CHAIN", "1"}, {"VARDO_QUIET", "0"}, {"VARDO_BIG_ENDIAN", "2"}};
  ASSERT_TRUE(readRunSettings(lookupIn(flipped), settings, refused)) << refused;
  EXPECT_TRUE(settings.callChain);
  EXPECT_FALSE(settings.quiet);
  EXPECT_FALSE(settings.bigEndian.all);
  EXPECT_EQ(settings.bigEndian.channels, (std::vector<int32_t>{2}));
  EXPECT_EQ(settings.reportLog, "");  // a new reading, not a merge with the last
}

struct RefusedCase {
  const char* name;
  const char* value;
};

// Most entries are near misses of an accepted value: 100 is the first channel past the limit,
// 99999999999 does not fit an int32_t, "2, 3" shows that blanks are not trimmed, and "00" that a
// switch is compared as text, not as a number.
TEST(RunSettings, ValuesThatCannotBeTakenAreRefusedByNameAndValue) {
  const RefusedCase cases[] = {
      {"VARDO_BIG_ENDIAN", ""},        {"VARDO_BIG_ENDIAN", "ALL"},
      {"VARDO_BIG_ENDIAN", "2,"},      {"VARDO_BIG_ENDIAN", ",2"},
      {"VARDO_BIG_ENDIAN", "2,,3"},    {"VARDO_BIG_ENDIAN", "2, 3"},
      {"VARDO_BIG_ENDIAN", "2 "},      {"VARDO_BIG_ENDIAN", "100"},
      {"VARDO_BIG_ENDIAN", "-1"},      {"VARDO_BIG_ENDIAN", "+2"},
      {"VARDO_BIG_ENDIAN", "unf"},     {"VARDO_BIG_ENDIAN", "."},
      {"VARDO_BIG_ENDIAN", "*.unf"},   {"VARDO_BIG_ENDIAN", "./x"},
      {"VARDO_BIG_ENDIAN", "99999999999"},
      {"VARDO_REPORT_LOG", ""},        {"VARDO_REPORT_FILE", ""},
      {"VARDO_CALL_CHAIN", ""},        {"VARDO_CALL_CHAIN", "yes"},
      {"VARDO_CALL_CHAIN", "00"},      {"VARDO_CALL_CHAIN", " 0"},
      {"VARDO_QUIET", "yes"},          {"VARDO_QUIET", "true"},
      {"VARDO_QUIET", "2"},
  };
  for (const auto& c : cases) {
    Environment environment = {{c.name, c.value}};
    RunSettings settings;
    // A value other than the default, so that a reading that resets the record before failing is
    // caught as well as one that stores part of it.
    settings.reportLog = "kept";
    std::string refused;
    EXPECT_FALSE(readRunSettings(lookupIn(environment), settings, refused)) << c.name << "=" << c.value;
    EXPECT_EQ(refused, std::string(c.name) + "=" + c.value);
    EXPECT_EQ(settings.reportLog, "kept") << "a refused reading changes nothing";
  }
}

TEST(RunSettings, TheFirstRefusedSettingIsNamedAndNothingIsTaken) {
  // Two values are bad and the lookup is by name, so the name reported shows the reader's own
  // order of checking: VARDO_CALL_CHAIN before VARDO_QUIET. The valid log name must be dropped
  // too.
  Environment environment = {{"VARDO_QUIET", "yes"}, {"VARDO_CALL_CHAIN", "no"}, {"VARDO_REPORT_LOG", "x.log"}};
  RunSettings settings;
  std::string refused;
  EXPECT_FALSE(readRunSettings(lookupIn(environment), settings, refused));
  EXPECT_EQ(refused, "VARDO_CALL_CHAIN=no");
  EXPECT_EQ(settings.reportLog, "");
}

struct RefusedLine {
  const char* setting;
  const char* line;
};

TEST(StartRunSettings, RefusalEndsTheRunWith70OnTheStandardErrorOnly) {
  const RefusedLine cases[] = {
      {"VARDO_QUIET=yes", "vardo: severe (70): invalid value for setting VARDO_QUIET=yes\r\n"},
      {"VARDO_BIG_ENDIAN=2,x", "vardo: severe (70): invalid value for setting VARDO_BIG_ENDIAN=2,x\r\n"},
      {"VARDO_REPORT_FILE=", "vardo: severe (70): invalid value for setting VARDO_REPORT_FILE=\r\n"},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    // Windows keeps no variable with an empty value: setting one removes it.
    if (std::string_view(c.setting).back() == '=') continue;
#endif
    // A new directory for each case, so that a file made by one case cannot be counted against the
    // next.
    testing::ScratchDir dir;
    std::string log = dir.file("run.log");
    std::string reports = dir.file("reports.txt");
    auto result = testing::runInChild([&] {
      // Valid report settings beside the bad one are not used for its report.
      setenv("VARDO_REPORT_LOG", log.c_str(), 1);
      setenv("VARDO_REPORT_FILE", reports.c_str(), 1);
      setenv("VARDO_QUIET", "0", 1);
      // This must follow the setenv calls, since the case's entry replaces one of them: the first
      // case turns VARDO_QUIET from 0 to yes, the third empties VARDO_REPORT_FILE.
      putenv(const_cast<char*>(c.setting));
      startRunSettings();
    });
    EXPECT_EQ(result.exitCode, 70) << c.setting;
    // rfind with position 0 can match only at the start, so the report must come first on the
    // standard error, while more text may follow it.
    EXPECT_EQ(result.err.rfind(c.line, 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(testing::directoryEntries(dir.path).empty()) << "no report file or log is made";
  }
}

TEST(StartRunSettings, AcceptedSettingsReachTheRunRecord) {
  auto result = testing::runInChild([] {
    setenv("VARDO_BIG_ENDIAN", ".unf", 1);
    setenv("VARDO_CALL_CHAIN", "0", 1);
    startRunSettings();
    const RunSettings& settings = runSettings();
    bool taken = !settings.callChain && settings.bigEndian.extensions == std::vector<std::string>{".unf"};
    // The child's verdict travels back as its exit code. A refused setting would end it with 70,
    // which stays distinct from the 1 of a wrong record.
    std::_Exit(taken ? 0 : 1);
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
}  // namespace vardo

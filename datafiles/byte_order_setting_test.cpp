#include "datafiles/byte_order_setting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/channel_testing.h"

namespace vardo {
namespace {

struct CoverCase {
  const char* list;
  int32_t channel;
  const char* path;
  bool bigEndian;
};

BigEndianList parsedList(const char* value) {
  RunSettings settings;
  std::string refused;
  bool taken = readRunSettings(
      [value](const char* name) { return std::string_view(name) == "VARDO_BIG_ENDIAN" ? value : nullptr; },
      settings, refused);
  EXPECT_TRUE(taken) << refused;
  return settings.bigEndian;
}

TEST(ByteOrderSetting, ListCoversChannelsExtensionsOrAll) {
  const CoverCase cases[] = {
      {"all", 2, "/run/nei.unf", true},
      {"all", 3, "/run/u.UNF", true},
      {"2,3", 2, "/run/b.UNF", true},
      {"2,3", 3, "/run/u.UNF", true},
      {"3", 2, "/run/nei.unf", false},
      {".unf", 2, "/run/nei.unf", true},
      {".unf", 2, "/run/b.UNF", false},   // compared as written
      {".UNF", 3, "/run/u.UNF", true},
      {".UNF", 2, "/run/el.unf", false},
      {".unf", 2, "/run/x.unf/b.dat", false},  // a directory's name is no extension
      {".unf,.UNF", 2, "/run/el.unf", true},
      {".unf,.UNF", 2, "/run/b.UNF", true},
      {"3,.UNF", 2, "/run/nei.unf", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listCoversFile(parsedList(c.list), c.channel, c.path), c.bigEndian)
        << c.list << " on channel " << c.channel << " for " << c.path;
  }
  EXPECT_FALSE(listCoversFile(BigEndianList{}, 2, "/run/b.UNF"));
}

using testing::be32;
using testing::le32;
using testing::raw;

std::string bigEndian64(double value) {
  std::string bytes = raw(value);
  return std::string(bytes.rbegin(), bytes.rend());
}

// The setting as a run installs it, seen through the channel layer: a
// covered binary file is big-endian in its values and every length field of
// a subrecord chain; an uncovered one and a text file are not touched.
TEST(ByteOrderSetting, InstalledListTurnsCoveredBinaryFilesOnly) {
  testing::ScratchDir dir;
  // Not again in the child that reads back what the first one wrote.
  for (const char* name : {"b.UNF", "nei.unf", "7.UNF"}) {
    if (!testing::fileExists(dir.file(name))) testing::writeFile(dir.file(name), "old");
  }
  const double rhs[] = {1.0, -2.0, 0.5};
  const int32_t elements[] = {7, -1};
  testing::ChildResult written = testing::runInChild([&] {
    setenv("VARDO_BIG_ENDIAN", ".UNF", 1);
    startRunSettings();
    installByteOrderSetting();
    setSubrecordLimitForTesting(8);
    openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
    writeSequentialRecord(2, std::vector<RecordSource>{testing::source(rhs, 3)});
    closeChannel(2);
    openChannel(3, dir.file("nei.unf"), "OLD", Organization::sequentialBinary);
    writeSequentialRecord(3, std::vector<RecordSource>{testing::source(elements, 2)});
    closeChannel(3);
    openChannel(2, dir.file("7.UNF"), "OLD");
    writeText(2, "1 0 0 0\r\n");
    closeChannel(2);
  });
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(testing::readFile(dir.file("b.UNF")),
            be32(-8) + bigEndian64(1.0) + be32(8) +     // first of a chain
                be32(-8) + bigEndian64(-2.0) + be32(-8) +  // continued and continuing
                be32(8) + bigEndian64(0.5) + be32(-8));     // last of the chain
  EXPECT_EQ(testing::readFile(dir.file("nei.unf")), le32(8) + raw(int32_t{7}) + raw(int32_t{-1}) + le32(8));
  EXPECT_EQ(testing::readFile(dir.file("7.UNF")), "1 0 0 0\r\n");

  testing::ChildResult readBack = testing::runInChild([&] {
    setenv("VARDO_BIG_ENDIAN", "2", 1);
    startRunSettings();
    installByteOrderSetting();
    openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
    double back[3] = {};
    readSequentialRecord(2, std::vector<RecordTarget>{testing::target(back, 3)});
    std::printf("%g %g %g", back[0], back[1], back[2]);
    std::fflush(stdout);
  });
  EXPECT_EQ(readBack.exitCode, 0) << readBack.err;
  EXPECT_EQ(readBack.out, "1 -2 0.5");
}

}  // namespace
}  // namespace vardo

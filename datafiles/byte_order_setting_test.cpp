#include "datafiles/byte_order_setting.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vardo

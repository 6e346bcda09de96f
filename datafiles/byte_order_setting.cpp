#include "datafiles/byte_order_setting.h"

#include <algorithm>

#include "datafiles/channel.h"

namespace vardo {

static_assert(kSettingChannelLimit == kChannelLimit,
              "the setting lists exactly the channels that files can be opened on");

namespace {

// The rule handed to the channel layer, which asks it at the open of binary
// channels only, so text files never change.
bool bigEndianBySetting(int32_t channel, std::string_view fullPath) {
  return listCoversFile(runSettings().bigEndian, channel, fullPath);
}

}  // namespace

bool listCoversFile(const BigEndianList& list, int32_t channel, std::string_view fullPath) {
  if (list.all) return true;
  if (std::find(list.channels.begin(), list.channels.end(), channel) != list.channels.end()) {
    return true;
  }
  return std::any_of(list.extensions.begin(), list.extensions.end(),
                     [&](const std::string& extension) { return fullPath.ends_with(extension); });
}

void installByteOrderSetting() {
  const BigEndianList& list = runSettings().bigEndian;
  if (list.all || !list.channels.empty() || !list.extensions.empty()) {
    setByteOrderRule(bigEndianBySetting);
  }
}

}  // namespace vardo

#include "datafiles/byte_order_setting.h"

#include <algorithm>

namespace vardo {

bool listCoversFile(const BigEndianList& list, int32_t channel, std::string_view fullPath) {
  if (list.all) return true;
  if (std::find(list.channels.begin(), list.channels.end(), channel) != list.channels.end()) {
    return true;
  }
  return std::any_of(list.extensions.begin(), list.extensions.end(),
                     [&](const std::string& extension) { return fullPath.ends_with(extension); });
}

}  // namespace vardo

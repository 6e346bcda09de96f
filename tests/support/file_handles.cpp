/*
 * Finds a file's handle by scanning the shared channel table.
 */
#include "tests/support/file_handles.h"

#include "datafiles/channel_table.h"

namespace vardo::testing {

platform::FileHandle channelHandleOf(const std::string& path) {
  for (const Channel& channel : channelTable.channels) {
    // A closed channel never matches, even by name; the first match wins.
    if (channel.open && channel.fileName == path) return channel.file;
  }
  return {};
}

}  // namespace vardo::testing

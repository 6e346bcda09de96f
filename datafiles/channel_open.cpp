#include <cctype>

#include "datafiles/channel_table.h"
#include "datafiles/open_refusal.h"
#include "platform/files.h"
#include "textio/failure.h"

namespace vardo {
namespace {

// Leading blanks, then trailing blanks and zero bytes, are dropped.
std::string_view trimmedName(std::string_view name) {
  size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  name.remove_prefix(first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  return name;
}

// Settings are compared without regard to letter case and trailing blanks.
bool sameSetting(std::string_view given, std::string_view expected) {
  while (!given.empty() && given.back() == ' ') given.remove_suffix(1);
  if (given.size() != expected.size()) return false;
  for (size_t i = 0; i < given.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(given[i])) != expected[i]) return false;
  }
  return true;
}

[[noreturn]] void failOpen(int32_t number, int32_t channel, const std::string& fullPath,
                           platform::SystemError systemError = {}, const char* systemText = nullptr) {
  FailureReport report;
  report.number = number;
  report.channel = channel;
  report.fileName = fullPath;
  report.systemError = systemError;
  report.systemText = systemText;
  failRun(report);
}

}  // namespace

// Files are opened by the name as given, relative to the working directory,
// so a directory whose full path the system cannot give (longer than it
// allows) still works; its files are then named as given in reports.
std::string fullPathOf(std::string_view name) {
  return platform::fullNameForMessages(std::string(name));
}

void openChannel(int32_t number, std::string_view fileName, std::string_view status,
                 Organization organization, int32_t recordLength) {
  if (!channelTable.closerRegistered) {
    setChannelCloser(closeChannelsOnExit);
    channelTable.closerRegistered = true;
  }
  std::string name(trimmedName(fileName));
  std::string fullPath = fullPathOf(name);
  if (number < 0 || number >= kChannelLimit) failOpen(kOpenFailure, number, fullPath);
  Channel& channel = channelTable.channels[number];
  if (channel.open) closeChannel(number);

  // Only existing files are opened: "OLD" never creates one.
  if (!sameSetting(status, "OLD")) failOpen(kOpenFailure, number, fullPath);
  int64_t recordBytes = 0;
  if (organization == Organization::directBinary) {
    if (recordLength < 1) failOpen(kInconsistentRecordLength, number, fullPath);
    recordBytes = int64_t{4} * recordLength;
  }
  if (name.find('\0') != std::string::npos) failOpen(kFileNameError, number, fullPath);

  platform::OpenedFile file;
  bool refusedByOpen = false;
  if (platform::SystemError error = platform::openExistingFile(name, file, refusedByOpen)) {
    // A refusal after the open (another process writing the file) is an
    // open failure with the system's text.
    const OpenRefusal refusal = refusedByOpen ? openRefusal(error) : OpenRefusal{kOpenFailure, true};
    failOpen(refusal.number, number, fullPath, refusal.withSystemLine ? error : platform::SystemError{},
             refusal.ownSystemText);
  }
  const bool regularFile = file.kind == platform::FileKind::regular;

  channel.number = number;
  channel.fileName = fullPath;
  channel.openName = name;
  channel.organization = organization;
  channel.recordBytes = recordBytes;
  channel.readOnly = file.readOnly;
  channel.cutAtNextWrite = regularFile;
  channel.position = 0;
  channel.file = file.handle;
  channel.regularFile = regularFile;
  channel.fifo = file.kind == platform::FileKind::pipe;
  channel.fileBytes = file.bytes;
  channel.bigEndian = organization != Organization::sequentialText &&
                      channelTable.byteOrderRule != nullptr &&
                      channelTable.byteOrderRule(number, fullPath);
  channel.open = true;
}

}  // namespace vardo

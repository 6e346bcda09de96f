#include "datafiles/channel_table.h"

#include <cstring>

#include "datafiles/channel_numbers.h"
#include "datafiles/file_replacement.h"
#include "textio/failure.h"

namespace vardo {

ChannelTable channelTable;

namespace {

bool validNumber(int32_t number) { return number >= 0 && number < kChannelLimit; }

// Discards what the channel was about to put in place and releases it.
void abandonChannel(Channel& channel) {
  discardNewContents(channel);
  releaseChannel(channel);
}

}  // namespace

void setSubrecordLimitForTesting(int64_t bytes) {
  channelTable.subrecordLimit = bytes > 0 ? bytes : kSubrecordLimit;
}

void setByteOrderRule(ByteOrderRule rule) { channelTable.byteOrderRule = rule; }

Channel& channelInUse(int32_t number, int32_t failure) {
  if (!validNumber(number) || !channelTable.channels[number].open) {
    FailureReport report;
    report.number = failure;
    report.channel = number;
    report.systemError = platform::systemError(platform::ErrorKind::badHandle);
    failRun(report);
  }
  return channelTable.channels[number];
}

[[noreturn]] void failChannel(Channel& channel, int32_t number, platform::SystemError systemError) {
  FailureReport report;
  report.number = number;
  report.channel = channel.number;
  report.fileName = channel.fileName;
  report.systemError = systemError;
  failRun(report);
}

[[noreturn]] void failChannel(Channel& channel, int32_t number, const char* systemText) {
  FailureReport report;
  report.number = number;
  report.channel = channel.number;
  report.fileName = channel.fileName;
  report.systemText = systemText;
  failRun(report);
}

[[noreturn]] void failFileCutShort(Channel& channel) {
  failChannel(channel, kReadError, "the file was cut short while it was being read");
}

[[noreturn]] void failOnChannel(int32_t number, int32_t channel, platform::SystemError systemError) {
  FailureReport report;
  report.number = number;
  report.channel = channel;
  report.fileName = channel == kConsole ? std::string("stdout") : channelFileName(channel);
  report.systemError = systemError;
  failRun(report);
}

void releaseChannel(Channel& channel) {
  platform::closeFile(channel.file);  // also lets go of the sharing
  platform::releaseReplacementPlace(channel.place);
  channel.number = 0;
  channel.fileName.clear();
  channel.openName.clear();
  channel.organization = Organization::sequentialText;
  channel.recordBytes = 0;
  channel.readOnly = false;
  channel.cutAtNextWrite = false;
  channel.position = 0;
  channel.open = false;
  channel.bigEndian = false;
  channel.regularFile = false;
  channel.fifo = false;
  channel.fileBytes = 0;
  channel.textLoaded = false;
  channel.fileText.reset();
  channel.fileTextBytes = 0;
  std::string().swap(channel.readText);
  std::vector<unsigned char>().swap(channel.recordCopy);
  channel.newFile = platform::FileHandle{};
  channel.writesIntoFile = false;
  channel.newName.clear();
  channel.newBytes = 0;
  std::string().swap(channel.textBuffer);
}

void closeChannel(int32_t number) {
  if (!validNumber(number)) return;
  Channel& channel = channelTable.channels[number];
  if (!channel.open) return;
  commitNewContents(channel);
  releaseChannel(channel);
}

// The closer called at the end of a run. A normal end and a failure run on
// the main thread, between or inside its channel operations: a normal end
// puts every channel's new contents in place, a failure discards them, so
// each file keeps its complete old or complete new contents. A console event
// runs on a thread of its own while the main thread may be inside any
// channel operation, so it touches nothing a channel operation uses: it only
// removes the new files, by the names published for it, and leaves the
// open files, buffers and locks to the end of the process, which follows
// at once. The old contents are then all that is left of each file that is
// replaced whole; a file written into itself holds what was written so far.
void closeChannelsOnExit(ClosingReason reason) {
  if (reason == ClosingReason::consoleEvent) {
    // Taken for good: from here on no new file comes into being or takes
    // its target's place, and the process ends right after.
    channelTable.newFileLock.lock();
  }
  for (Channel& channel : channelTable.channels) {
    switch (reason) {
      case ClosingReason::normalEnd:
        if (!channel.open) continue;
        commitNewContents(channel);
        releaseChannel(channel);
        break;
      case ClosingReason::failure:
        if (channel.open) abandonChannel(channel);
        break;
      case ClosingReason::consoleEvent:
        if (channel.newNamePublished.load(std::memory_order_acquire)) {
          platform::removeBeside(channel.place, channel.newNameForEvent);
        }
        break;
    }
  }
}

std::string channelFileName(int32_t number) {
  if (!validNumber(number)) return "";
  Channel& channel = channelTable.channels[number];
  return channel.open ? channel.fileName : std::string();
}

bool channelIsOpen(int32_t number) {
  if (!validNumber(number)) return false;
  Channel& channel = channelTable.channels[number];
  return channel.open;
}

int64_t channelFileBytes(int32_t number) {
  if (!validNumber(number) || !channelTable.channels[number].open) return 0;
  return channelTable.channels[number].fileBytes;
}

bool readFully(platform::FileHandle file, void* data, size_t bytes, int64_t offset, int64_t& got,
               platform::SystemError& error) {
  got = 0;
  error = {};
  auto* out = static_cast<char*>(data);
  while (static_cast<size_t>(got) < bytes) {
    size_t n = 0;
    error = platform::readAt(file, out + got, bytes - static_cast<size_t>(got), offset + got, n);
    if (error || n == 0) return false;
    got += static_cast<int64_t>(n);
  }
  return true;
}

void swapElements(void* data, int64_t count, int32_t elementBytes) {
  if (elementBytes <= 1 || count <= 0) return;
  auto* bytes = static_cast<unsigned char*>(data);
  for (int64_t i = 0; i < count; ++i) {
    unsigned char* value = bytes + i * elementBytes;
    for (int32_t a = 0, b = elementBytes - 1; a < b; ++a, --b) std::swap(value[a], value[b]);
  }
}

}  // namespace vardo

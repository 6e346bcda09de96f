// Direct-access records: a row of records of B bytes, record k at
// (k - 1) x B. Records are read with pread, one at a time or a run of them
// in one piece; no part of the file is mapped into the process, so a file
// that another program cuts short while it is read ends the run with a
// report instead of a fault.
#include <algorithm>
#include <cstring>

#include "datafiles/channel_table.h"
#include "textio/failure.h"

namespace vardo {
namespace {

enum class ReadOutcome { done, refused, cutShort };

// Reads `bytes` of the file at `offset` into out. What lies beyond the end
// of the file as it was at the open reads as zero bytes (the last record of
// a file may be cut short). Refused: `error` tells why. Cut short: the file
// has become shorter since the open. Safe on several threads at once.
ReadOutcome readPresentBytes(const Channel& channel, int64_t offset, unsigned char* out,
                             int64_t bytes, platform::SystemError& error) {
  const int64_t present = std::clamp<int64_t>(channel.fileBytes - offset, 0, bytes);
  if (present > 0) {
    int64_t got = 0;
    if (!readFully(channel.file, out, static_cast<size_t>(present), offset, got, error)) {
      return error ? ReadOutcome::refused : ReadOutcome::cutShort;
    }
  }
  std::memset(out + present, 0, static_cast<size_t>(bytes - present));
  return ReadOutcome::done;
}

// The status of a read of `bytes` from record `record`, before any read:
// 0, 25, 36 or 67; offset is where the record starts.
int32_t recordStatus(const Channel& channel, int64_t record, int64_t bytes, int64_t& offset) {
  if (record < 1) return kRecordOutOfRange;
  if (__builtin_mul_overflow(record - 1, channel.recordBytes, &offset) ||
      offset >= channel.fileBytes) {
    return kNonexistentRecord;
  }
  if (bytes > channel.recordBytes) return kTooMuchData;
  return 0;
}

// The record's first `bytes`, in the channel's record copy.
const unsigned char* recordBytes(Channel& channel, int32_t record, int64_t bytes,
                                 int32_t& status, platform::SystemError& systemError) {
  int64_t offset = 0;
  status = recordStatus(channel, record, bytes, offset);
  if (status != 0) return nullptr;
  if (channel.recordCopy.size() < static_cast<size_t>(std::max<int64_t>(bytes, 1))) {
    channel.recordCopy.resize(static_cast<size_t>(std::max<int64_t>(bytes, 1)));
  }
  unsigned char* out = channel.recordCopy.data();
  switch (readPresentBytes(channel, offset, out, bytes, systemError)) {
    case ReadOutcome::done:
      return out;
    case ReadOutcome::refused:
      status = kReadError;
      return nullptr;
    case ReadOutcome::cutShort:
      break;
  }
  failFileCutShort(channel);
}

// The open direct binary channel, or nullptr.
Channel* directChannel(int32_t number) {
  if (number < 0 || number >= kChannelLimit) return nullptr;
  Channel& channel = channelTable.channels[number];
  if (!channel.open || channel.organization != Organization::directBinary) return nullptr;
  return &channel;
}

int32_t readDirect(Channel& channel, int32_t record, std::span<const RecordTarget> targets,
                   platform::SystemError& systemError) {
  int64_t need = 0;
  for (const RecordTarget& target : targets) need += pieceBytes(target.count, target.elementBytes);
  int32_t status = 0;
  const unsigned char* bytes = recordBytes(channel, record, need, status, systemError);
  if (bytes == nullptr) return status;
  for (const RecordTarget& target : targets) {
    int64_t pieceSize = pieceBytes(target.count, target.elementBytes);
    if (pieceSize == 0) continue;
    std::memcpy(target.data, bytes, static_cast<size_t>(pieceSize));
    if (channel.bigEndian) swapElements(target.data, target.count, target.elementBytes);
    bytes += pieceSize;
  }
  return 0;
}

}  // namespace

const unsigned char* directRecordBytes(int32_t number, int32_t record, int64_t bytesNeeded,
                                       int32_t& status) {
  Channel* channel = directChannel(number);
  if (channel == nullptr) {
    status = kReadError;
    return nullptr;
  }
  platform::SystemError systemError;
  return recordBytes(*channel, record, bytesNeeded, status, systemError);
}

int32_t directRecordPresence(int32_t number, int32_t record) {
  Channel* channel = directChannel(number);
  if (channel == nullptr) return kReadError;
  int64_t offset = 0;
  return recordStatus(*channel, record, 0, offset);
}

int64_t directRecordCount(int32_t number) {
  Channel* channel = directChannel(number);
  if (channel == nullptr || channel->recordBytes <= 0) return 0;
  return (channel->fileBytes + channel->recordBytes - 1) / channel->recordBytes;
}

int64_t directRecordLength(int32_t number) {
  Channel* channel = directChannel(number);
  return channel == nullptr ? 0 : channel->recordBytes;
}

int32_t readDirectRecordRun(int32_t number, int64_t firstRecord, int64_t count,
                            unsigned char* out) {
  Channel* channel = directChannel(number);
  if (channel == nullptr) return kReadError;
  if (count <= 0) return 0;
  int64_t offset = 0;
  int64_t lastOffset = 0;
  if (int32_t status = recordStatus(*channel, firstRecord + count - 1, 0, lastOffset); status != 0) {
    return status;
  }
  if (int32_t status = recordStatus(*channel, firstRecord, 0, offset); status != 0) return status;
  platform::SystemError error;
  switch (readPresentBytes(*channel, offset, out, count * channel->recordBytes, error)) {
    case ReadOutcome::done:
      return 0;
    case ReadOutcome::refused:
      return kReadError;
    case ReadOutcome::cutShort:
      break;
  }
  return kDirectFileCutShort;
}

void failDirectFileCutShort(int32_t number) {
  failFileCutShort(channelInUse(number, kReadError));
}

bool channelIsBigEndian(int32_t number) {
  return number >= 0 && number < kChannelLimit && channelTable.channels[number].bigEndian;
}

int32_t readDirectRecordStatus(int32_t number, int32_t record,
                               std::span<const RecordTarget> targets) {
  Channel* channel = directChannel(number);
  if (channel == nullptr) return kReadError;
  platform::SystemError systemError;
  return readDirect(*channel, record, targets, systemError);
}

void readDirectRecord(int32_t number, int32_t record, std::span<const RecordTarget> targets) {
  Channel& channel = channelInUse(number, kReadError);
  if (channel.organization != Organization::directBinary) failChannel(channel, kReadError);
  platform::SystemError systemError;
  int32_t status = readDirect(channel, record, targets, systemError);
  if (status != 0) failChannel(channel, status, systemError);
}

}  // namespace vardo

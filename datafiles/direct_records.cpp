// Direct-access records: a row of records of B bytes, record k at
// (k - 1) x B. The assembly reads millions of them at random, so the file is
// mapped at open and a read is a bounds check and a pointer into the
// mapping; only a record cut short by the end of the file, or a file that
// could not be mapped, is copied.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "datafiles/channel_table.h"
#include "textio/failure.h"

namespace vardo {
namespace {

// Copies the record's first `bytes` into the channel's record copy; what
// lies beyond the end of the file reads as zero bytes. Rare: kept out of
// the way of the fast path.
[[gnu::noinline, gnu::cold]] const unsigned char* copyRecord(Channel& channel, int64_t offset, int64_t bytes,
                                int32_t& status, int& systemError) {
  channel.recordCopy.assign(static_cast<size_t>(std::max<int64_t>(bytes, 1)), 0);
  unsigned char* out = channel.recordCopy.data();
  int64_t present = std::clamp<int64_t>(channel.fileBytes - offset, 0, bytes);
  if (channel.mapped != nullptr) {
    std::memcpy(out, channel.mapped + offset, static_cast<size_t>(present));
  } else if (present > 0) {
    int64_t got = 0;
    // A file that shrank under us reads as zero bytes past its new end.
    if (!readFully(channel.fd, out, static_cast<size_t>(present), offset, got) && errno != 0) {
      systemError = errno;
      status = kReadError;
      return nullptr;
    }
  }
  return out;
}

// Whether a record lies at that number: 0, 25 or 36, and its offset.
int32_t recordPresence(const Channel& channel, int32_t record, int64_t& offset) {
  if (record < 1) return kRecordOutOfRange;
  if (__builtin_mul_overflow(int64_t{record} - 1, channel.recordBytes, &offset) ||
      offset >= channel.fileBytes) {
    return kNonexistentRecord;
  }
  return 0;
}

const unsigned char* recordBytes(Channel& channel, int32_t record, int64_t bytes,
                                 int32_t& status, int& systemError) {
  int64_t offset = 0;
  status = recordPresence(channel, record, offset);
  if (status != 0) return nullptr;
  if (bytes > channel.recordBytes) {
    status = kTooMuchData;
    return nullptr;
  }
  if (channel.mapped != nullptr && bytes <= channel.fileBytes - offset) {
    return reinterpret_cast<const unsigned char*>(channel.mapped) + offset;
  }
  return copyRecord(channel, offset, bytes, status, systemError);
}

// The open direct binary channel, or nullptr.
Channel* directChannel(int32_t number) {
  if (number < 0 || number >= kChannelLimit) return nullptr;
  Channel& channel = channelTable.channels[number];
  if (!channel.open || channel.organization != Organization::directBinary) return nullptr;
  return &channel;
}

int32_t readDirect(Channel& channel, int32_t record, std::span<const RecordTarget> targets,
                   int& systemError) {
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
  int systemError = 0;
  return recordBytes(*channel, record, bytesNeeded, status, systemError);
}

void prefetchDirectRecords(int32_t number, const int32_t* records, int64_t count, int64_t stride,
                           int64_t bytesNeeded) {
  Channel* channel = directChannel(number);
  if (channel == nullptr || channel->mapped == nullptr || bytesNeeded <= 0) return;
  const int64_t fileBytes = channel->fileBytes;
  const int64_t recordBytes = channel->recordBytes;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t record = records[i * stride];
    if (record < 1) continue;  // also an empty slot
    int64_t offset = 0;
    if (__builtin_mul_overflow(record - 1, recordBytes, &offset) || offset >= fileBytes ||
        bytesNeeded > fileBytes - offset) {
      continue;
    }
    // The cache lines of the first and the last byte (the fields of an
    // element record span at most those two or three lines).
    const char* first = channel->mapped + offset;
    __builtin_prefetch(first);
    __builtin_prefetch(first + bytesNeeded - 1);
    if (bytesNeeded > 64) __builtin_prefetch(first + 64);
  }
}

DirectRecordView directRecordView(int32_t number) {
  DirectRecordView view;
  view.channel = number;
  if (Channel* channel = directChannel(number)) {
    view.mapped = reinterpret_cast<const unsigned char*>(channel->mapped);
    view.fileBytes = channel->fileBytes;
    view.recordBytes = channel->recordBytes;
  }
  return view;
}

int32_t directRecordPresence(int32_t number, int32_t record) {
  Channel* channel = directChannel(number);
  if (channel == nullptr) return kReadError;
  int64_t offset = 0;
  return recordPresence(*channel, record, offset);
}

bool channelIsBigEndian(int32_t number) {
  return number >= 0 && number < kChannelLimit && channelTable.channels[number].bigEndian;
}

int32_t readDirectRecordStatus(int32_t number, int32_t record,
                               std::span<const RecordTarget> targets) {
  Channel* channel = directChannel(number);
  if (channel == nullptr) return kReadError;
  int systemError = 0;
  return readDirect(*channel, record, targets, systemError);
}

void readDirectRecord(int32_t number, int32_t record, std::span<const RecordTarget> targets) {
  Channel& channel = channelInUse(number, kReadError);
  if (channel.organization != Organization::directBinary) failChannel(channel, kReadError);
  int systemError = 0;
  int32_t status = readDirect(channel, record, targets, systemError);
  if (status != 0) failChannel(channel, status, systemError);
}

}  // namespace vardo

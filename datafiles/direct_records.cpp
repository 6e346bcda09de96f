// Direct-access records: a row of records of B bytes, record k at
// (k - 1) x B. The assembly reads millions of them at random, so the file is
// mapped at open and a read is a bounds check and a copy.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "datafiles/channel_table.h"
#include "textio/failure.h"

namespace vardo {
namespace {

// Copies `bytes` of the record at `offset` into `out`; what lies beyond the
// end of the file reads as zero bytes.
bool copyRecordBytes(const Channel& channel, int64_t offset, char* out, int64_t bytes,
                     int& systemError) {
  int64_t present = std::clamp<int64_t>(channel.fileBytes - offset, 0, bytes);
  if (channel.mapped != nullptr) {
    std::memcpy(out, channel.mapped + offset, static_cast<size_t>(present));
  } else if (present > 0) {
    int64_t got = 0;
    if (!readFully(channel.fd, out, static_cast<size_t>(present), offset, got)) {
      if (errno != 0) {
        systemError = errno;
        return false;
      }
      present = got;  // the file shrank under us: the rest reads as zero
    }
  }
  std::memset(out + present, 0, static_cast<size_t>(bytes - present));
  return true;
}

int32_t readDirect(Channel& channel, int32_t record, std::span<const RecordTarget> targets,
                   int& systemError) {
  if (record < 1) return kRecordOutOfRange;
  int64_t recordBytes = channel.recordBytes;
  int64_t offset = 0;
  if (__builtin_mul_overflow(int64_t{record} - 1, recordBytes, &offset) ||
      offset >= channel.fileBytes) {
    return kNonexistentRecord;
  }
  int64_t need = 0;
  for (const RecordTarget& target : targets) need += pieceBytes(target.count, target.elementBytes);
  if (need > recordBytes) return kTooMuchData;
  for (const RecordTarget& target : targets) {
    int64_t bytes = pieceBytes(target.count, target.elementBytes);
    if (bytes == 0) continue;
    if (!copyRecordBytes(channel, offset, static_cast<char*>(target.data), bytes, systemError)) {
      return kReadError;
    }
    if (channel.bigEndian) swapElements(target.data, target.count, target.elementBytes);
    offset += bytes;
  }
  return 0;
}

}  // namespace

int32_t readDirectRecordStatus(int32_t number, int32_t record,
                               std::span<const RecordTarget> targets) {
  if (number < 0 || number >= kChannelLimit) return kReadError;
  Channel& channel = channelTable.channels[number];
  if (!channel.open || channel.organization != Organization::directBinary) return kReadError;
  int systemError = 0;
  return readDirect(channel, record, targets, systemError);
}

void readDirectRecord(int32_t number, int32_t record, std::span<const RecordTarget> targets) {
  Channel& channel = channelInUse(number, kReadError);
  if (channel.organization != Organization::directBinary) failChannel(channel, kReadError);
  int systemError = 0;
  int32_t status = readDirect(channel, record, targets, systemError);
  if (status != 0) failChannel(channel, status, systemError);
}

}  // namespace vardo

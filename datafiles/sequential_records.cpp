// Sequential binary records: a 4-byte length before and after the data of
// each record; records longer than the subrecord limit are chains of
// subrecords whose lengths are negated where the chain goes on.
#include <algorithm>
#include <cstring>
#include <vector>

#include "datafiles/channel_table.h"
#include "datafiles/file_replacement.h"
#include "platform/files.h"
#include "textio/failure.h"

namespace vardo {
namespace {

// A record is first fetched up to this many bytes from its start; whether
// the file goes on past them decides between 24 and 39 for a record that
// the end of the file cuts short.
constexpr int64_t kFirstFetchBytes = 8192;

// The record's first bytes in memory; everything past them is read from the
// file straight into the targets.
struct RecordWindow {
  platform::FileHandle file;
  int64_t start = 0;
  int64_t bytes = 0;
  unsigned char data[kFirstFetchBytes];
};

// Copies `bytes` of the file at `offset` to `out`; false with the system's
// refusal in `error` (none when the file ended first).
bool copyFromRecord(const RecordWindow& window, int64_t offset, char* out, int64_t bytes,
                    platform::SystemError& error) {
  int64_t windowEnd = window.start + window.bytes;
  if (offset < windowEnd) {
    int64_t take = std::min(bytes, windowEnd - offset);
    std::memcpy(out, window.data + (offset - window.start), static_cast<size_t>(take));
    offset += take;
    out += take;
    bytes -= take;
  }
  if (bytes == 0) return true;
  int64_t got = 0;
  return readFully(window.file, out, static_cast<size_t>(bytes), offset, got, error);
}

struct TargetCursor {
  std::span<const RecordTarget> targets;
  size_t index = 0;
  int64_t filled = 0;  // bytes of targets[index] already filled

  void skipFullTargets() {
    while (index < targets.size() &&
           filled >= pieceBytes(targets[index].count, targets[index].elementBytes)) {
      ++index;
      filled = 0;
    }
  }
  bool full() {
    skipFullTargets();
    return index == targets.size();
  }
};

// Fills targets from `bytes` data bytes at `offset`.
bool fillTargets(const RecordWindow& window, TargetCursor& cursor, int64_t offset,
                 int64_t bytes, platform::SystemError& error) {
  while (bytes > 0 && !cursor.full()) {
    const RecordTarget& target = cursor.targets[cursor.index];
    int64_t take = std::min(bytes, pieceBytes(target.count, target.elementBytes) - cursor.filled);
    char* out = static_cast<char*>(target.data) + cursor.filled;
    if (!copyFromRecord(window, offset, out, take, error)) return false;
    cursor.filled += take;
    offset += take;
    bytes -= take;
  }
  return true;
}

// The output side of a record: pieces gathered for one gathered write.
struct RecordOutput {
  Channel& channel;
  int64_t offset;
  std::vector<platform::BytePiece> pieces;
  // Length fields live here until written; reserved up front so that the
  // pieces pointing into it stay valid.
  std::vector<unsigned char> lengths;

  void put(const void* data, size_t bytes) {
    if (bytes == 0) return;
    pieces.push_back({data, bytes});
  }
  void putLength(int32_t length) {
    size_t at = lengths.size();
    lengths.resize(at + 4);
    encodeLength(length, channel.bigEndian, &lengths[at]);
    put(&lengths[at], 4);
  }
  void flush() {
    int64_t bytes = 0;
    for (const platform::BytePiece& piece : pieces) bytes += static_cast<int64_t>(piece.bytes);
    if (platform::SystemError error =
            writePieces(channel, pieces.data(), static_cast<int>(pieces.size()), offset)) {
      discardNewContents(channel);
      failChannel(channel, kWriteError, error);
    }
    offset += bytes;
    pieces.clear();
  }
};

// Cuts the record's data stream into subrecords, framing each.
struct SubrecordFramer {
  RecordOutput& output;
  int64_t totalBytes;
  int64_t limit;
  int64_t done = 0;           // data bytes framed so far
  int64_t leftInCurrent = 0;  // data bytes still owed to the open subrecord
  int32_t currentLength = 0;

  void openSubrecord() {
    int64_t bytes = std::min(limit, totalBytes - done);
    currentLength = static_cast<int32_t>(bytes);
    leftInCurrent = bytes;
    bool more = done + bytes < totalBytes;
    output.putLength(more ? -currentLength : currentLength);
  }
  void closeSubrecord() {
    bool continues = done > currentLength;  // an earlier subrecord precedes it
    output.putLength(continues ? -currentLength : currentLength);
  }
  void data(const char* bytes, int64_t count) {
    while (count > 0) {
      if (leftInCurrent == 0) openSubrecord();
      int64_t take = std::min(count, leftInCurrent);
      output.put(bytes, static_cast<size_t>(take));
      bytes += take;
      count -= take;
      leftInCurrent -= take;
      done += take;
      if (leftInCurrent == 0) closeSubrecord();
    }
  }
};

constexpr int64_t kSwapChunkBytes = 1 << 20;

// Walks the subrecords of the record at the channel's position by the rules
// of the read: each one found sound is handed to onSubrecord (the offset of
// its leading length, the leading length as stored, its data bytes), which
// returns false when a read it needs was refused or met the end of the
// file, with the refusal (if any) in the error it is given. Stops after the last
// subrecord or at the first fault.
struct RecordWalk {
  int32_t status = 0;         // 0, or the failure's number (24, 39)
  platform::SystemError systemError;  // a refused read
  int64_t end = 0;            // after the record, or the offset of the faulty part
  bool cutWhileRead = false;  // another program cut the file while it is read
};

// A read that readFully refused: by the system, or by an end of the file
// that came before the size just taken.
RecordWalk refusedRead(int64_t at, platform::SystemError error) {
  if (!error) return {kReadError, {}, at, true};
  return {kReadError, error, at, false};
}

template <class OnSubrecord>
RecordWalk walkRecord(Channel& channel, RecordWindow& window, OnSubrecord onSubrecord) {
  window.file = platform::isOpen(channel.newFile) ? channel.newFile : channel.file;
  const int64_t start = channel.position;
  platform::FileKind kind{};
  int64_t fileBytes = 0;
  if (platform::SystemError error = platform::fileInfo(window.file, kind, fileBytes)) {
    return {kReadError, error, start, false};
  }
  // Every byte read below lies within this size: a read that meets the end
  // of the file sooner, or a file already shorter than at its open, was cut
  // by another program while the run reads it.
  if (channel.regularFile && !platform::isOpen(channel.newFile) && fileBytes < channel.fileBytes) {
    return {kReadError, {}, start, true};
  }
  if (fileBytes - start < 4) return {kEndOfFile, {}, start, false};

  window.start = start;
  int64_t got = 0;
  size_t want = static_cast<size_t>(std::min(kFirstFetchBytes, fileBytes - start));
  platform::SystemError error;
  if (!readFully(window.file, window.data, want, start, got, error)) return refusedRead(start, error);
  window.bytes = got;
  const int32_t cutShort = fileBytes - start <= kFirstFetchBytes ? kEndOfFile : kReadError;

  int64_t offset = start;
  for (;;) {
    unsigned char field[4];
    if (offset + 4 > fileBytes) return {cutShort, {}, offset, false};
    if (!copyFromRecord(window, offset, reinterpret_cast<char*>(field), 4, error)) {
      return refusedRead(offset, error);
    }
    int32_t leading = decodeLength(field, channel.bigEndian);
    int64_t dataBytes = leading < 0 ? -int64_t{leading} : leading;
    if (offset + 8 + dataBytes > fileBytes) return {cutShort, {}, offset, false};
    if (!onSubrecord(offset, leading, dataBytes, error)) return refusedRead(offset, error);
    offset += 8 + dataBytes;  // the trailing length is not checked
    if (leading >= 0) break;
  }
  return {0, {}, offset, false};
}

}  // namespace

void readSequentialRecord(int32_t number, std::span<const RecordTarget> targets) {
  Channel& channel = channelInUse(number, kReadError);
  RecordWindow window;
  TargetCursor cursor{targets};
  RecordWalk walk = walkRecord(channel, window,
                               [&](int64_t offset, int32_t, int64_t dataBytes, platform::SystemError& error) {
                                 return fillTargets(window, cursor, offset + 4, dataBytes, error);
                               });
  if (walk.cutWhileRead) failFileCutShort(channel);
  if (walk.status != 0) failChannel(channel, walk.status, walk.systemError);
  if (!cursor.full()) failChannel(channel, kTooMuchData);
  if (channel.bigEndian) {
    for (const RecordTarget& target : targets) swapElements(target.data, target.count, target.elementBytes);
  }
  channel.position = walk.end;
}

void readSequentialRecordInPieces(int32_t number, int64_t count, int32_t elementBytes, int64_t pieceElements,
                                  const RecordPieceTaker& take) {
  Channel& channel = channelInUse(number, kReadError);
  RecordWindow window;
  const int64_t wanted = count * elementBytes;
  std::vector<unsigned char> piece(static_cast<size_t>(std::max<int64_t>(pieceElements, 1) * elementBytes));
  const int64_t pieceBytes = static_cast<int64_t>(piece.size());
  int64_t handedOver = 0;  // bytes given to take
  int64_t held = 0;        // bytes in the piece
  auto handOver = [&] {
    if (held == 0) return;
    if (channel.bigEndian) swapElements(piece.data(), held / elementBytes, elementBytes);
    take(handedOver / elementBytes, piece.data(), held / elementBytes);
    handedOver += held;
    held = 0;
  };
  RecordWalk walk = walkRecord(channel, window,
                               [&](int64_t offset, int32_t, int64_t dataBytes, platform::SystemError& error) {
                                 int64_t at = offset + 4;
                                 int64_t left = std::min(dataBytes, wanted - handedOver - held);
                                 while (left > 0) {
                                   const int64_t n = std::min(left, pieceBytes - held);
                                   if (!copyFromRecord(window, at, reinterpret_cast<char*>(piece.data()) + held, n,
                                                       error)) {
                                     return false;
                                   }
                                   held += n;
                                   at += n;
                                   left -= n;
                                   if (held == pieceBytes) handOver();
                                 }
                                 return true;
                               });
  if (walk.cutWhileRead) failFileCutShort(channel);
  if (walk.status != 0) failChannel(channel, walk.status, walk.systemError);
  if (handedOver + held < wanted) failChannel(channel, kTooMuchData);
  handOver();
  channel.position = walk.end;
}

RecordFrame frameSequentialRecord(int32_t number) {
  Channel& channel = channelInUse(number, kReadError);
  RecordFrame frame;
  frame.start = channel.position;
  RecordWindow window;
  RecordWalk walk = walkRecord(channel, window, [&](int64_t offset, int32_t leading, int64_t dataBytes,
                                                    platform::SystemError& error) {
    unsigned char field[4];
    if (!copyFromRecord(window, offset + 4 + dataBytes, reinterpret_cast<char*>(field), 4, error)) {
      return false;
    }
    frame.subrecords.push_back({offset, leading, decodeLength(field, channel.bigEndian)});
    frame.dataBytes += dataBytes;
    return true;
  });
  frame.status = walk.status;
  frame.systemError = walk.systemError;
  frame.end = walk.end;
  return frame;
}

void writeSequentialRecord(int32_t number, std::span<const RecordSource> values) {
  Channel& channel = channelInUse(number, kWriteError);
  prepareWrite(channel);

  int64_t totalBytes = 0;
  for (const RecordSource& value : values) totalBytes += pieceBytes(value.count, value.elementBytes);
  int64_t limit = channelTable.subrecordLimit;
  int64_t subrecords = totalBytes == 0 ? 1 : (totalBytes + limit - 1) / limit;

  RecordOutput output{channel, channel.position, {}, {}};
  output.lengths.reserve(static_cast<size_t>(subrecords) * 8);
  SubrecordFramer framer{output, totalBytes, limit};
  if (totalBytes == 0) {
    framer.openSubrecord();
    framer.closeSubrecord();
  }
  std::vector<char> swapped;
  for (const RecordSource& value : values) {
    int64_t bytes = pieceBytes(value.count, value.elementBytes);
    const char* data = static_cast<const char*>(value.data);
    if (!channel.bigEndian || value.elementBytes <= 1) {
      framer.data(data, bytes);  // straight from the caller's memory
      continue;
    }
    // Foreign byte order: turned a chunk of whole values at a time.
    int64_t chunk = kSwapChunkBytes / value.elementBytes * value.elementBytes;
    swapped.resize(static_cast<size_t>(std::min(chunk, bytes)));
    for (int64_t done = 0; done < bytes; done += chunk) {
      int64_t take = std::min(chunk, bytes - done);
      output.flush();  // the chunk buffer is reused
      std::memcpy(swapped.data(), data + done, static_cast<size_t>(take));
      swapElements(swapped.data(), take / value.elementBytes, value.elementBytes);
      framer.data(swapped.data(), take);
    }
    output.flush();
  }
  output.flush();
  channel.position = output.offset;
  if (hasNewContents(channel)) channel.newBytes = output.offset;
}

}  // namespace vardo

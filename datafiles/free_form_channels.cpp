/*
 * Reads lists of integers and reals from a channel's text, and hands finished write lines on. A
 * read scans the channel's remaining text, takes its values through that scanner, and moves the
 * channel past the scanned bytes only when it ends, so begin, values and end must come in that
 * order. Failures are reported against the channel kept in the read's state.
 */
#include "datafiles/free_form_channels.h"

#include "datafiles/channel.h"
#include "datafiles/free_form_pieces.h"
#include "textio/free_form_halves.h"
#include "textio/failure.h"

namespace vardo {
namespace {

void failOnStatus(const FreeFormRead& read, ReadStatus status) {
  if (status != ReadStatus::ok) failOnChannel(failureOfReadStatus(status), read.channel);
}

// Value i goes to values[i * stride], so three values at stride 2 fill elements 0, 2 and 4. After
// a slash the remaining targets keep what they held.
template <typename Value>
void readStrided(FreeFormRead& read, void* data, int64_t count, int64_t stride) {
  Value* values = static_cast<Value*>(data);
  for (int64_t i = 0; i < count && !read.scanner.slashSeen; ++i) readValue(read, values[i * stride]);
}

// Reals in a row (the loads of a step) are taken in bulk.
void readReals(FreeFormRead& read, void* data, int64_t count, int64_t stride) {
  if (stride != 1) {
    readStrided<float>(read, data, count, stride);
    return;
  }
  int64_t taken = 0;
  failOnStatus(read, takeReal32Values(read.scanner, static_cast<float*>(data), count, taken));
}

}  // namespace

void beginFreeFormRead(FreeFormRead& read, int32_t channel) {
  read.channel = channel;
  if (!startScan(read.scanner, remainingText(channel))) failOnChannel(kEndOfFile, channel);
}

void readValue(FreeFormRead& read, int32_t& target) { failOnStatus(read, takeValue(read.scanner, target)); }

void readValue(FreeFormRead& read, float& target) { failOnStatus(read, takeValue(read.scanner, target)); }

void endFreeFormRead(FreeFormRead& read) { advanceText(read.channel, scannedBytes(read.scanner)); }

void freeFormRead(int32_t channel, std::initializer_list<ReadItem> list) {
  // A long statement is read a piece of its text at a time where it can be.
  if (freeFormReadInPieces(channel, list)) return;
  // An attempt in pieces that gives up has not moved the channel, so this read starts at the same
  // text and overwrites whatever was stored.
  FreeFormRead read;
  beginFreeFormRead(read, channel);
  for (const ReadItem& item : list) {
    if (item.kind == ReadItem::Kind::int32) {
      readStrided<int32_t>(read, item.data, item.count, item.stride);
    } else {
      readReals(read, item.data, item.count, item.stride);
    }
  }
  endFreeFormRead(read);
}

void endFreeFormWrite(FreeFormWrite& write) { writeText(write.channel, finishFreeFormLines(write)); }

}  // namespace vardo

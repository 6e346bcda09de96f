// Text channels: the unread text is read whole at first use (a statement
// is parsed straight from it) or, by the reader of a long statement, a
// piece at a time, and written lines are gathered in a large
// buffer on their way to the new file. A regular file is read with pread to
// the size it had at the open, never mapped: a file that another program
// cuts short meanwhile ends the run with its report.

#include <algorithm>

#include "datafiles/channel_numbers.h"
#include "datafiles/channel_table.h"
#include "datafiles/file_replacement.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "textio/failure.h"

namespace vardo {
namespace {

// A pipe, read to its end (which waits for a writer as long as there is
// none).
void readPipe(Channel& channel, platform::FileHandle file) {
  char buffer[65536];
  for (;;) {
    size_t n = 0;
    if (platform::SystemError error = platform::readNext(file, buffer, sizeof buffer, n)) {
      failChannel(channel, kReadError, error);
    }
    if (n == 0) return;
    channel.readText.append(buffer, n);
  }
}

// Bytes of a regular file that it had at the open; a file cut shorter
// meanwhile, or a refused read, ends the run.
void readFileBytes(Channel& channel, char* out, size_t bytes, int64_t from) {
  int64_t got = 0;
  platform::SystemError error;
  if (bytes > 0 && !readFully(channel.file, out, bytes, from, got, error)) {
    if (!error) failFileCutShort(channel);
    failChannel(channel, kReadError, error);
  }
}

// A regular file: the bytes it had at the open, in one piece.
void readRegularFile(Channel& channel) {
  if (channel.fileBytes <= 0) return;
  const size_t bytes = static_cast<size_t>(channel.fileBytes);
  channel.fileText = platform::allocateLargeArray<char>(bytes);
  if (!channel.fileText) failChannel(channel, kInsufficientMemory);
  readFileBytes(channel, channel.fileText.get(), bytes, 0);
  channel.fileTextBytes = bytes;
}

// Makes the file's text available at first use.
void loadText(Channel& channel) {
  channel.textLoaded = true;
  if (channel.fifo) {
    if (platform::SystemError error = platform::openForReading(channel.openName, channel.file)) {
      failChannel(channel, kReadError, error);
    }
    readPipe(channel, channel.file);
    return;
  }
  if (channel.regularFile) {
    readRegularFile(channel);
    return;
  }
  readPipe(channel, channel.file);  // a character device, read as it comes
}

void writeConsole(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t written = 0;
    platform::SystemError error = platform::writeStandardOutput(bytes.data(), bytes.size(), written);
    if (!error && written == 0) error = platform::systemError(platform::ErrorKind::ioError);
    if (error) failOnChannel(kWriteError, kConsole, error);
    bytes.remove_prefix(written);
  }
}

}  // namespace

std::string_view remainingText(int32_t number) {
  Channel& channel = channelInUse(number, kReadError);
  // Text written since the open ends the file: nothing is left to read.
  if (hasNewContents(channel)) return {};
  if (!channel.textLoaded) loadText(channel);
  std::string_view text = channel.fileText ? std::string_view(channel.fileText.get(), channel.fileTextBytes)
                                           : std::string_view(channel.readText);
  if (channel.position >= static_cast<int64_t>(text.size())) return {};
  return text.substr(static_cast<size_t>(channel.position));
}

int64_t unreadTextInPieces(int32_t number) {
  Channel& channel = channelInUse(number, kReadError);
  if (!channel.regularFile || channel.textLoaded || hasNewContents(channel)) return -1;
  return std::max<int64_t>(channel.fileBytes - channel.position, 0);
}

size_t readTextPiece(int32_t number, int64_t offset, char* out, size_t bytes) {
  Channel& channel = channelInUse(number, kReadError);
  const int64_t from = channel.position + offset;
  const size_t wanted = static_cast<size_t>(std::clamp<int64_t>(channel.fileBytes - from, 0, static_cast<int64_t>(bytes)));
  readFileBytes(channel, out, wanted, from);
  return wanted;
}

void advanceText(int32_t number, size_t bytes) {
  Channel& channel = channelInUse(number, kReadError);
  channel.position += static_cast<int64_t>(bytes);
}

void writeText(int32_t number, std::string_view bytes) {
  if (number == kConsole) {
    writeConsole(bytes);
    return;
  }
  Channel& channel = channelInUse(number, kWriteError);
  prepareWrite(channel);
  if (channel.textBuffer.capacity() < kTextBufferBytes) channel.textBuffer.reserve(kTextBufferBytes);
  if (channel.textBuffer.size() + bytes.size() > kTextBufferBytes) {
    if (platform::SystemError error = flushText(channel)) {
      discardNewContents(channel);
      failChannel(channel, kWriteError, error);
    }
  }
  channel.textBuffer.append(bytes);
  channel.position += static_cast<int64_t>(bytes.size());
  channel.newBytes += static_cast<int64_t>(bytes.size());
}

}  // namespace vardo

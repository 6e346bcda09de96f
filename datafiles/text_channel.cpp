// Text channels: the unread text is a view of the file (a read-only mapping
// of a regular file, so that a large load file is not copied), and written
// lines are gathered in a large buffer on their way to the new file.
#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>

#include "datafiles/channel_numbers.h"
#include "datafiles/channel_table.h"
#include "datafiles/file_replacement.h"
#include "datafiles/system_calls.h"
#include "textio/failure.h"

namespace vardo {
namespace {

// Reads the descriptor to its end into the channel's text (a regular file
// from its start).
void readToEnd(Channel& channel, int fd, bool fromStart) {
  char buffer[65536];
  for (;;) {
    ssize_t n = fromStart ? sys::pread(fd, buffer, sizeof buffer, static_cast<off_t>(channel.readText.size()))
                          : sys::read(fd, buffer, sizeof buffer);
    if (n < 0) failChannel(channel, kReadError, errno);
    if (n == 0) return;
    channel.readText.append(buffer, static_cast<size_t>(n));
  }
}

// Makes the file's text available at first use. A pipe is read to its end,
// which waits for a writer as long as there is none.
void loadText(Channel& channel) {
  channel.textLoaded = true;
  if (channel.fifo) {
    int fd = sys::open(channel.openName.c_str(), O_RDONLY);
    if (fd < 0) failChannel(channel, kReadError, errno);
    channel.fd = fd;
    readToEnd(channel, fd, false);
    return;
  }
  struct stat info {};
  if (sys::fstat(channel.fd, &info) != 0) failChannel(channel, kReadError, errno);
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    void* address = sys::mapReadOnly(channel.fd, static_cast<size_t>(info.st_size));
    if (address != MAP_FAILED) {
      channel.mapped = static_cast<const char*>(address);
      channel.mappedBytes = static_cast<size_t>(info.st_size);
      return;
    }
  }
  if (!S_ISREG(info.st_mode) || info.st_size > 0) readToEnd(channel, channel.fd, S_ISREG(info.st_mode));
}

void writeConsole(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = sys::write(1, bytes.data(), bytes.size());
    if (n <= 0) failOnChannel(kWriteError, kConsole, n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string_view remainingText(int32_t number) {
  Channel& channel = channelInUse(number, kReadError);
  // Text written since the open ends the file: nothing is left to read.
  if (hasNewContents(channel)) return {};
  if (!channel.textLoaded) loadText(channel);
  std::string_view text = channel.mapped != nullptr
                              ? std::string_view(channel.mapped, channel.mappedBytes)
                              : std::string_view(channel.readText);
  if (channel.position >= static_cast<int64_t>(text.size())) return {};
  return text.substr(static_cast<size_t>(channel.position));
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
  if (!hasNewContents(channel)) {  // a device or pipe: written as it comes
    iovec piece{const_cast<char*>(bytes.data()), bytes.size()};
    if (!writePieces(channel, &piece, 1, channel.position)) {
      failChannel(channel, kWriteError, errno);
    }
    channel.position += static_cast<int64_t>(bytes.size());
    return;
  }
  if (channel.textBuffer.capacity() < kTextBufferBytes) channel.textBuffer.reserve(kTextBufferBytes);
  if (channel.textBuffer.size() + bytes.size() > kTextBufferBytes && !flushText(channel)) {
    int error = errno;
    discardNewContents(channel);
    failChannel(channel, kWriteError, error);
  }
  channel.textBuffer.append(bytes);
  channel.position += static_cast<int64_t>(bytes.size());
  channel.newBytes += static_cast<int64_t>(bytes.size());
}

}  // namespace vardo

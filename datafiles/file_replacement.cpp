#include "datafiles/file_replacement.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "datafiles/channel.h"
#include "platform/file_replacement.h"
#include "textio/failure.h"

namespace vardo {
namespace {

using platform::SystemError;

constexpr int kNameAttempts = 100;

// Six characters that make the new file's name unlikely to be taken.
std::string nameSuffix(unsigned attempt) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto threadHash = std::hash<std::thread::id>{}(std::this_thread::get_id());
  uint64_t seed = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) *
                      0x9E3779B97F4A7C15ull ^
                  static_cast<uint64_t>(threadHash) << 20 ^ attempt * 0xBF58476D1CE4E5B9ull;
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kLetters[seed % 62];
    seed /= 62;
  }
  return suffix;
}

// The name is published for the console event thread before the file can
// exist, so that the thread can remove it even while the main thread holds
// the channel.
void publishNewName(Channel& channel, const std::string& name) {
  channel.newNamePublished.store(false, std::memory_order_release);
  size_t bytes = std::min(name.size(), sizeof channel.newNameForEvent - 1);
  std::memcpy(channel.newNameForEvent, name.data(), bytes);
  channel.newNameForEvent[bytes] = '\0';
  channel.newNamePublished.store(true, std::memory_order_release);
}

// Copies the old bytes before `position` into the new file.
SystemError copyOldBytes(Channel& channel, int64_t bytes) {
  std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(bytes, kTextBufferBytes)));
  for (int64_t done = 0; done < bytes;) {
    size_t chunk = static_cast<size_t>(std::min<int64_t>(bytes - done, buffer.size()));
    int64_t got = 0;
    SystemError error;
    if (!readFully(channel.file, buffer.data(), chunk, done, got, error)) {
      if (!error) break;  // the old file is shorter: nothing more to keep
      return error;
    }
    platform::BytePiece piece{buffer.data(), chunk};
    if (SystemError refused = writePieces(channel, &piece, 1, done)) return refused;
    done += got;
  }
  return {};
}

// Creates the new file beside the target. Returns the refusal, if any; a
// directory that takes no new file leaves newFile closed with no error.
SystemError createNewFile(Channel& channel) {
  std::lock_guard hold(channelTable.newFileLock);
  for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = "." + channel.place.name + ".vardo-" + nameSuffix(attempt);
    publishNewName(channel, name);
    SystemError error = platform::createFileBeside(channel.place, name, channel.newFile);
    if (!error) {
      channel.newName = name;
      return {};
    }
    channel.newNamePublished.store(false, std::memory_order_release);  // not ours
    if (platform::errorKind(error) == platform::ErrorKind::alreadyExists) continue;
    return platform::directoryRefusesNewFile(error) ? SystemError{} : error;
  }
  return platform::systemError(platform::ErrorKind::alreadyExists);
}

// Settles how the channel's new contents are written: into a new file that
// takes the target's place whole, or the file itself. Returns the refusal, if any.
SystemError chooseOutput(Channel& channel) {
  platform::FileIdentity identity;
  if (SystemError error = platform::readFileIdentity(channel.file, identity)) return error;
  if (SystemError error = platform::findReplacementPlace(channel.openName, channel.place)) return error;
  if (platform::newFileCanTakeItsPlace(identity)) {
    if (SystemError error = createNewFile(channel)) return error;
  }
  if (platform::isOpen(channel.newFile)) {
    bool kept = false;
    if (SystemError error = platform::giveIdentity(channel.newFile, identity, kept)) return error;
    if (!kept) discardNewContents(channel);
  }
  if (!platform::isOpen(channel.newFile)) {
    channel.writesIntoFile = true;  // the old bytes before `position` stay where they are
  } else if (channel.position > 0) {
    if (SystemError error = copyOldBytes(channel, channel.position)) return error;
  }
  channel.newBytes = channel.position;
  return {};
}

// Cuts a file written into itself after the last byte of its first write.
SystemError cutWrittenFile(Channel& channel, int64_t end) {
  if (!channel.cutAtNextWrite) return {};
  if (SystemError error = platform::cutFile(channel.file, end)) return error;
  channel.cutAtNextWrite = false;
  return {};
}

}  // namespace

void requireWritableFile(Channel& channel) {
  if (channel.readOnly) failChannel(channel, kWriteToReadOnly);
  // A named pipe as an output would wait for a reader for ever (or fill and
  // block): it is refused before anything is written. A device (a console,
  // /dev/null) is written as it comes, and never cut.
  if (channel.fifo) failChannel(channel, kWriteError, kNamedPipeOutputText);
}

void requireWritableChannel(int32_t number) {
  requireWritableFile(channelInUse(number, kWriteError));
}

void prepareWrite(Channel& channel) {
  requireWritableFile(channel);
  if (!channel.regularFile || hasNewContents(channel)) return;
  if (SystemError error = chooseOutput(channel)) {
    discardNewContents(channel);
    failChannel(channel, kWriteError, error);
  }
  if (!channel.writesIntoFile) channel.cutAtNextWrite = false;
}

SystemError writePieces(Channel& channel, const platform::BytePiece* pieces, int count,
                        int64_t offset) {
  std::vector<platform::BytePiece> rest(pieces, pieces + count);
  size_t first = 0;
  const bool atOffset = platform::isOpen(channel.newFile) || channel.writesIntoFile;
  const platform::FileHandle file = platform::isOpen(channel.newFile) ? channel.newFile : channel.file;
  while (first < rest.size()) {
    if (rest[first].bytes == 0) {
      ++first;
      continue;
    }
    const int left = static_cast<int>(rest.size() - first);
    size_t n = 0;
    SystemError error = atOffset ? platform::writeAt(file, &rest[first], left, offset, n)
                                 : platform::writeNext(file, &rest[first], left, n);
    if (error) return error;
    if (n == 0) return platform::systemError(platform::ErrorKind::ioError);
    offset += static_cast<int64_t>(n);
    for (size_t done = n; done > 0;) {
      size_t take = std::min(done, rest[first].bytes);
      rest[first].data = static_cast<const char*>(rest[first].data) + take;
      rest[first].bytes -= take;
      done -= take;
      if (rest[first].bytes == 0) ++first;
    }
  }
  return channel.writesIntoFile ? cutWrittenFile(channel, offset) : SystemError{};
}

SystemError flushText(Channel& channel) {
  if (channel.textBuffer.empty()) return {};
  int64_t offset = channel.newBytes - static_cast<int64_t>(channel.textBuffer.size());
  platform::BytePiece piece{channel.textBuffer.data(), channel.textBuffer.size()};
  if (SystemError error = writePieces(channel, &piece, 1, offset)) return error;
  channel.textBuffer.clear();
  return {};
}

void commitNewContents(Channel& channel) {
  if (!channel.textBuffer.empty()) {
    if (SystemError error = flushText(channel)) {
      discardNewContents(channel);
      failChannel(channel, kWriteError, error);
    }
  }
  if (channel.writesIntoFile) {
    SystemError error = cutWrittenFile(channel, channel.newBytes);
    if (!error) error = platform::flushToDisk(channel.file);
    if (error) failChannel(channel, kWriteError, error);
    return;
  }
  if (!platform::isOpen(channel.newFile)) return;
  SystemError renameError = platform::flushToDisk(channel.newFile);
  if (!renameError) {
    std::lock_guard hold(channelTable.newFileLock);
    renameError = platform::replaceWithNewFile(channel.place, channel.newName, channel.newFile, channel.file);
    if (!renameError) channel.newNamePublished.store(false, std::memory_order_release);
  }
  if (renameError) {
    discardNewContents(channel);
    failChannel(channel, kWriteError, renameError);
  }
  platform::closeFile(channel.newFile);
  channel.newName.clear();
  // The new contents are in place from the replacement on; the directory
  // is synced as far as the system allows.
  platform::syncDirectory(channel.place);
}

void discardNewContents(Channel& channel) {
  channel.textBuffer.clear();
  platform::closeFile(channel.newFile);
  {
    std::lock_guard hold(channelTable.newFileLock);
    if (channel.newNamePublished.load(std::memory_order_acquire)) {
      platform::removeBeside(channel.place, channel.newNameForEvent);
      channel.newNamePublished.store(false, std::memory_order_release);
    }
  }
  channel.newName.clear();
}

}  // namespace vardo

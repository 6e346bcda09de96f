// The channel table: the one piece of state of the channel layer, and the
// helpers that the channel operations share.
#pragma once

#include <atomic>
#include <mutex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "datafiles/channel.h"
#include "platform/file_replacement.h"
#include "platform/files.h"
#include "platform/large_memory.h"
#include "textio/failure.h"

namespace vardo {

// The most data bytes one subrecord of a sequential binary record carries.
inline constexpr int64_t kSubrecordLimit = 2'147'483'639;

// Text written to a channel is gathered up to this size before it goes to
// the file.
inline constexpr size_t kTextBufferBytes = size_t{1} << 20;

// The longest name of a new file beside its target that the console event
// thread keeps (the longest file name the systems take).
inline constexpr size_t kLongestNewName = 255;

struct Channel {
  int32_t number = 0;
  std::string fileName;          // full path formed at open (reports show it)
  std::string openName;          // the name as opened, relative to the working directory
  Organization organization = Organization::sequentialText;
  int64_t recordBytes = 0;       // direct binary: B, 4 x the record length
  bool readOnly = false;         // opened for reading only: writes fail (47)
  bool cutAtNextWrite = false;   // the next write ends the file
  int64_t position = 0;          // sequential: where the next read or write goes

  bool open = false;
  bool bigEndian = false;        // binary values and length fields big-endian
  platform::FileHandle file;     // the file as opened (shared for reading only)
  bool regularFile = false;
  bool fifo = false;             // opened for reading at first use
  int64_t fileBytes = 0;         // size of a regular file at the open

  // The text of a text channel, read whole at first use: a regular file
  // with pread into `fileText`, a pipe or device with read into `readText`;
  // never a mapping of the file.
  bool textLoaded = false;
  platform::LargeArray<char> fileText;
  size_t fileTextBytes = 0;
  std::string readText;

  // Direct binary: the one record read last.
  std::vector<unsigned char> recordCopy;

  // New contents of a regular file: made in a file of its own beside the
  // target and put in place only by a normal close, or, where the file
  // cannot be replaced whole, written into the file itself (`writesIntoFile`).
  platform::FileHandle newFile;
  bool writesIntoFile = false;
  platform::ReplacementPlace place;  // the target's directory and name there (links followed)
  std::string newName;           // the new file's name in that directory
  int64_t newBytes = 0;          // bytes of the new contents, buffered text included
  std::string textBuffer;        // text not yet written

  // The new file's name for the console event thread, in the place's directory.
  // That thread touches nothing else of a channel, so the main thread's
  // operations take no lock (see closeChannelsOnExit).
  char newNameForEvent[kLongestNewName + 1] = {};
  std::atomic<bool> newNamePublished{false};
};

// Whether the channel has been written since its open (its reads then see
// no more of the old contents).
inline bool hasNewContents(const Channel& channel) {
  return platform::isOpen(channel.newFile) || channel.writesIntoFile;
}

struct ChannelTable {
  Channel channels[kChannelLimit];
  ByteOrderRule byteOrderRule = nullptr;
  int64_t subrecordLimit = kSubrecordLimit;
  bool closerRegistered = false;
  // The working directory, locked for the whole run (directory_lock.h).
  platform::FileHandle directoryLock;
  // Held while a new file comes into being under its published name and
  // while it is renamed or removed, so that a console event, which takes it
  // and never gives it back, finds every new file under its name.
  std::mutex newFileLock;
};

extern ChannelTable channelTable;

// Test seams.
void setSubrecordLimitForTesting(int64_t bytes);  // 0 restores the default

// The file's full path, for reports only (files are opened by the name as
// given): the name itself when it is absolute or when the working
// directory's full path cannot be had.
std::string fullPathOf(std::string_view name);

// The open channel, or a failure (number `failure`) when it is not open.
Channel& channelInUse(int32_t number, int32_t failure);

// Failure of an operation on this channel.
[[noreturn]] void failChannel(Channel& channel, int32_t number,
                              platform::SystemError systemError = {});
// The same with a system line of the program's own.
[[noreturn]] void failChannel(Channel& channel, int32_t number, const char* systemText);

// The file has become shorter than it was at the open while the run reads
// it (another program cut it): 39, with a system line that says so.
[[noreturn]] void failFileCutShort(Channel& channel);

// Releases everything the channel holds (its files and their buffers) and marks it
// closed. Its new contents, if any, must already be in place or discarded.
void releaseChannel(Channel& channel);

// The registered closer of the end of a run.
void closeChannelsOnExit(ClosingReason reason);

// Reading at a byte position: the whole range, or false with the system's
// refusal in `error` (none when the file ended first).
bool readFully(platform::FileHandle file, void* data, size_t bytes, int64_t offset, int64_t& got,
               platform::SystemError& error);

// Byte order of binary values.
void swapElements(void* data, int64_t count, int32_t elementBytes);
inline int32_t decodeLength(const unsigned char* bytes, bool bigEndian) {
  uint32_t v = bigEndian ? (uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                            uint32_t{bytes[2]} << 8 | bytes[3])
                         : (uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 |
                            uint32_t{bytes[1]} << 8 | bytes[0]);
  return static_cast<int32_t>(v);
}
inline void encodeLength(int32_t length, bool bigEndian, unsigned char* bytes) {
  uint32_t v = static_cast<uint32_t>(length);
  for (int i = 0; i < 4; ++i) {
    unsigned char b = static_cast<unsigned char>(v >> (8 * i));
    bytes[bigEndian ? 3 - i : i] = b;
  }
}

// Bytes of a target or source: count values of elementBytes (none when the
// count is 0 or less).
inline int64_t pieceBytes(int64_t count, int32_t elementBytes) {
  return count > 0 && elementBytes > 0 ? count * elementBytes : 0;
}

}  // namespace vardo

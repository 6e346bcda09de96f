// Channels: every file of a run is reached through a numbered channel.
//
// A caller opens a file on a channel number, reads or writes it, and closes
// the channel. Failures end the run through failRun with the channel and the
// file's full path, except a direct-access read that asks for a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/channel_numbers.h"
#include "platform/system_error.h"

namespace vardo {

enum class Organization { sequentialText, sequentialBinary, directBinary };

// A piece of a record: count values of elementBytes each (1, 4 or 8), back
// to back. Element sizes let a foreign byte order be turned value by value.
struct RecordTarget {
  void* data;
  int64_t count;
  int32_t elementBytes;
};
struct RecordSource {
  const void* data;
  int64_t count;
  int32_t elementBytes;
};

// Opens an existing file ("OLD" never creates one) on the channel. The name
// is trimmed (leading blanks; trailing blanks and zero bytes) and resolved
// to a full path. recordLength counts 4-byte units, direct binary only.
// Failures: 29, 9, 42, 43, 30 (with the system's text), 37.
void openChannel(int32_t channel, std::string_view fileName, std::string_view status,
                 Organization organization = Organization::sequentialText,
                 int32_t recordLength = 0);

// Closes the channel and keeps the file; written contents are put in place.
// Closing a channel that is not open does nothing.
void closeChannel(int32_t channel);

// Reads the next record of a sequential binary channel into the targets.
// Failures: 24, 39, 67.
void readSequentialRecord(int32_t channel, std::span<const RecordTarget> targets);

// The same record's first `count` values of elementBytes each, for a reader
// that keeps a few of millions: handed to `take` a piece of at most
// pieceElements at a time, in order, in this machine's byte order; the
// framing, the failures and their order as readSequentialRecord's, except
// that the pieces before a failure have been handed over.
using RecordPieceTaker = std::function<void(int64_t firstValue, const unsigned char* values, int64_t count)>;
void readSequentialRecordInPieces(int32_t channel, int64_t count, int32_t elementBytes, int64_t pieceElements,
                                  const RecordPieceTaker& take);

// The framing of the next record of a sequential binary channel, found by
// the rules of readSequentialRecord without filling anything or moving on:
// its subrecords, and the failure the read would meet in the framing.
struct SubrecordFrame {
  int64_t offset = 0;          // of its leading length
  int32_t leadingLength = 0;   // as stored: negative when the record goes on
  int32_t trailingLength = 0;  // as stored: negative when it continues one
};
struct RecordFrame {
  int32_t status = 0;          // 0, or 24 or 39 as the read would fail
  platform::SystemError systemError;  // a refused read
  int64_t start = 0;           // offset of the record's first length field
  int64_t end = 0;             // after the record; at a fault, the offset of
                               // the length field or subrecord the file cuts
  int64_t dataBytes = 0;       // of the sound subrecords
  std::vector<SubrecordFrame> subrecords;  // the sound ones, in file order
};
RecordFrame frameSequentialRecord(int32_t channel);

// Writes one record holding the values. Failures: 47, 38.
void writeSequentialRecord(int32_t channel, std::span<const RecordSource> values);

// Reads record `record` of a direct binary channel into the targets; a
// failure (25, 36, 39, 67) ends the run.
void readDirectRecord(int32_t channel, int32_t record, std::span<const RecordTarget> targets);

// The same with the status request: returns 0 or the failure's number, makes
// no report, and leaves the channel usable.
int32_t readDirectRecordStatus(int32_t channel, int32_t record,
                               std::span<const RecordTarget> targets);

// Whether a record lies at that number, by the rules of the direct read and
// without reading it: 0, 25 (a number below 1) or 36 (no record there).
int32_t directRecordPresence(int32_t channel, int32_t record);

// Direct reads for a reader that decodes records itself (the assembly reads
// millions of element records): the first bytesNeeded bytes of the record,
// in the channel's byte order (channelIsBigEndian), or nullptr with the
// status that readDirectRecordStatus would return. The bytes stay valid until
// the next read on the channel or its close. Bytes of a last record cut short
// by the end of the file read as zero.
const unsigned char* directRecordBytes(int32_t channel, int32_t record, int64_t bytesNeeded,
                                       int32_t& status);
bool channelIsBigEndian(int32_t channel);

// The number of records in the file (a last one cut short counts) and B,
// the record length in bytes; 0 for a channel that is not direct binary.
int64_t directRecordCount(int32_t channel);
int64_t directRecordLength(int32_t channel);

// Reads `count` whole records from firstRecord on, count x B bytes, into out
// in one piece (a reader that wants most records reads the file in order).
// Returns 0, the status of a record number outside the file (25, 36), 39
// when the system refuses the read, or kDirectFileCutShort when the file has
// become shorter than at its open; the bytes of a last record cut short read
// as zero. Ends no run and changes no state of the channel, so that several
// threads may read runs of one channel at once; the caller ends the run of a
// file cut short with failDirectFileCutShort once the other reads are done.
inline constexpr int32_t kDirectFileCutShort = -1;
int32_t readDirectRecordRun(int32_t channel, int64_t firstRecord, int64_t count,
                            unsigned char* out);
[[noreturn]] void failDirectFileCutShort(int32_t channel);

// A file that has become shorter than it was at its open while the run reads
// it ends the run with 39 (every reader of the channel layer: text, records).

// Text channels. The unread text of a sequential text channel, from its
// position to the end of the file; the free-form and fixed-layout readers
// parse straight from it and then move the position on.
std::string_view remainingText(int32_t channel);
void advanceText(int32_t channel, size_t bytes);

// The unread text of a regular file in pieces, for a reader that takes a
// long statement a piece at a time instead of the text whole: the bytes
// still unread (-1 where the text cannot be had in pieces: not a regular
// file, already read whole, or written since the open), and up to `bytes`
// of them from `offset` past the position into out (fewer only at the end
// of the file as it was at the open). A file cut short meanwhile ends the
// run with 39, a refused read with 39 and the system's words, as the read
// of the text whole does.
int64_t unreadTextInPieces(int32_t channel);
size_t readTextPiece(int32_t channel, int64_t offset, char* out, size_t bytes);

// Appends complete lines (their bytes, CR LF included) to a text channel.
// Failures: 47, 38.
void writeText(int32_t channel, std::string_view bytes);

// Fails the run with the number for this channel and its file.
[[noreturn]] void failOnChannel(int32_t number, int32_t channel,
                                platform::SystemError systemError = {});

// Byte order of binary files. Without a rule every binary file is
// little-endian; a rule registered at the start of the run can make the
// binary files of some channels or names big-endian (values and length
// fields alike). Text files are never affected.
using ByteOrderRule = bool (*)(int32_t channel, std::string_view fullPath);
void setByteOrderRule(ByteOrderRule rule);

// The full path of the file open on the channel ("" when not open).
std::string channelFileName(int32_t channel);
bool channelIsOpen(int32_t channel);

// Fails as the channel's first write would before writing anything: 47 when
// the file could be opened for reading only, 38 when it is not a regular
// file (a named pipe, a device). Returns when a write may go ahead.
void requireWritableChannel(int32_t channel);

// The size of the file open on the channel, as the open found it (0 for a
// device or pipe).
int64_t channelFileBytes(int32_t channel);

}  // namespace vardo

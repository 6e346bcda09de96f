// A sequential binary record file read whole by the run's framing: every
// record found sound, with its values in the machine's order, and what ends
// the file (nothing, a few bytes that hold no record, or a fault).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/channel.h"
#include "textio/failure.h"

namespace vardo::inspect {

struct RecordContents {
  RecordFrame frame;
  std::vector<unsigned char> values;  // whole values, machine order
  int64_t valueCount = 0;
  int64_t leftoverBytes = 0;          // data bytes after the last whole value
};

struct RecordFile {
  std::string fullPath;
  bool bigEndian = false;
  int64_t fileBytes = 0;
  std::optional<FailureReport> openFailure;  // the file could not be opened
  std::vector<RecordContents> records;
  int64_t trailingBytes = 0;          // 1 to 3 bytes after the last record
  std::optional<RecordFrame> fault;   // a record the file cuts short
};

// Opens the file on the channel (the one a run uses for it, so that the
// byte order setting applies as in a run), reads every record and closes the
// channel. valueBytes is 4 or 8; with framesOnly no value is kept.
RecordFile readRecordFile(int32_t channel, const std::string& path, int32_t valueBytes,
                          bool framesOnly);

// The value at index i of a record, read as the kind.
int32_t int32At(const RecordContents& record, int64_t i);
double real64At(const RecordContents& record, int64_t i);

// "record 2 at byte 24 declares 800 data bytes, but the file ends at byte 100"
std::string faultText(const RecordFile& file, const RecordFrame& fault, int64_t recordNumber);

}  // namespace vardo::inspect

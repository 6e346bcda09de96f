/*
 * Opens a file through the run's channel procedures and walks it record by record, first the frame
 * and then its values, until a frame reports a status other than 0 or a call fails. What stopped
 * the walk is kept as trailing bytes, a fault or a failure, and the records read before it stay in
 * the result.
 */
#include "inspect/record_file.h"

#include <cstring>

#include "inspect/library_calls.h"

namespace vardo::inspect {

RecordFile readRecordFile(int32_t channel, const std::string& path, int32_t valueBytes,
                          bool framesOnly) {
  RecordFile file;
  file.openFailure = failureOf([&] { openChannel(channel, path, "OLD", Organization::sequentialBinary); });
  if (file.openFailure) return file;
  file.fullPath = channelFileName(channel);
  file.bigEndian = channelIsBigEndian(channel);
  file.fileBytes = channelFileBytes(channel);
  for (;;) {
    RecordContents record;
    std::optional<FailureReport> failure = failureOf([&] { record.frame = frameSequentialRecord(channel); });
    if (failure) {  // the file could not be read at all
      file.openFailure = failure;
      break;
    }
    const RecordFrame& frame = record.frame;
    if (frame.status != 0) {
      // Fewer than 4 bytes cannot hold a length field, so an end of file there is the plain end: 0
      // bytes left is an exact end, 1 to 3 are trailing bytes. Anything else becomes the fault.
      if (frame.status == kEndOfFile && frame.subrecords.empty() && file.fileBytes - frame.start < 4) {
        file.trailingBytes = file.fileBytes - frame.start;
      } else {
        file.fault = frame;
      }
      break;
    }
    // With 8-byte values, 20 data bytes give 2 values and 4 leftover bytes.
    record.valueCount = frame.dataBytes / valueBytes;
    record.leftoverBytes = frame.dataBytes % valueBytes;
    if (!framesOnly) record.values.resize(static_cast<size_t>(record.valueCount * valueBytes));
    const RecordTarget targets[] = {{record.values.data(), framesOnly ? 0 : record.valueCount, valueBytes}};
    failure = failureOf([&] { readSequentialRecord(channel, targets); });
    if (failure) {
      file.openFailure = failure;
      break;
    }
    file.records.push_back(std::move(record));
  }
  closeChannel(channel);
  return file;
}

// The index must lie below valueCount and the values must have been kept; memcpy reads them
// without needing alignment.
int32_t int32At(const RecordContents& record, int64_t i) {
  int32_t value;
  std::memcpy(&value, record.values.data() + 4 * i, 4);
  return value;
}

double real64At(const RecordContents& record, int64_t i) {
  double value;
  std::memcpy(&value, record.values.data() + 8 * i, 8);
  return value;
}

std::string faultText(const RecordFile& file, const RecordFrame& fault, int64_t recordNumber) {
  std::string text = "record " + std::to_string(recordNumber) + " at byte " + std::to_string(fault.start);
  if (fault.systemError) return text + ": the system refused the read: " + platform::systemErrorText(fault.systemError);
  // A 4-byte length field at byte 98 of a 100-byte file would run to byte 102.
  if (fault.end + 4 > file.fileBytes) {
    text += ": the file ends at byte " + std::to_string(file.fileBytes) +
            " within the length field at byte " + std::to_string(fault.end);
  } else {
    text += ": the subrecord at byte " + std::to_string(fault.end) +
            " runs past the end of the file at byte " + std::to_string(file.fileBytes);
  }
  return text + " (a read of it fails with " + std::to_string(fault.status) + ")";
}

}  // namespace vardo::inspect

// The sequential and direct record readers on arbitrary files: every read
// gives values, a numbered failure or a status, never a fault.
#include <vector>

#include "datafiles/channel.h"
#include "fuzz/harness.h"
#include "textio/failure_end.h"

using namespace vardo;
using namespace vardo::fuzzing;

// The first three bytes choose the shape of the reads and the rest becomes the file, which is read
// sequentially and then by record number. Both passes share the buffer `first`, as only statuses
// and failure numbers are checked, not the values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpHarness();
  if (size < 3) return 0;
  const int sizes[] = {0, 1, 3, 8, 64, 1000};
  const int firstCount = sizes[data[0] % 6];
  // Takes the higher bits, so the two counts can differ: a first byte of 26 gives index 2 (3
  // elements) above and index 3 (8 elements) here.
  const int secondCount = sizes[(data[0] >> 3) % 6];
  // The signed cast makes lengths from -128 to 127, so zero and negative ones are tried too.
  const int32_t recordLength = static_cast<int8_t>(data[1]);
  const int32_t elementBytes = (data[2] & 1) ? 8 : 4;
  writeWholeFile("records.unf", data + 3, size - 3);
  // Eight bytes an element is enough for either width of `elementBytes`.
  std::vector<uint8_t> first(static_cast<size_t>(firstCount) * 8), second(static_cast<size_t>(secondCount) * 8);

  if (auto failure = failureOf([&] {
        openChannel(2, "records.unf", "OLD", Organization::sequentialBinary);
        for (int record = 0; record < 3; ++record) {
          const RecordTarget targets[] = {{first.data(), firstCount, elementBytes},
                                          {second.data(), secondCount, 8}};
          readSequentialRecord(2, targets);
        }
        closeChannel(2);
      })) {
    expectReportAmong(*failure, {24, 39, 67});
  }

  if (auto failure = failureOf([&] {
        openChannel(2, "records.unf", "OLD", Organization::directBinary, recordLength);
        // Starts below the first valid record number, where status 25 is the one answer accepted.
        for (int32_t record = -1; record <= 6; ++record) {
          const RecordTarget targets[] = {{first.data(), firstCount, elementBytes}};
          int32_t status = readDirectRecordStatus(2, record, targets);
          if (status != 0 && status != 25 && status != 36 && status != 39 && status != 67) {
            propertyBroken("unexpected status " + std::to_string(status));
          }
          if (record < 1 && status != 25) propertyBroken("record below 1 read");
        }
        closeChannel(2);
      })) {
    expectReportAmong(*failure, {37});
    if (recordLength >= 1) propertyBroken("37 for a record length of at least 1");
  }
  return 0;
}

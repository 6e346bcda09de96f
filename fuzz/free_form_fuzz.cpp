// The free-form reader on arbitrary bytes: a read ends with values or with
// failure 24, 59 or 64; a run of reals taken on two threads gives what a
// read value by value gives; a statement read in pieces, where that does
// not give up, gives what the read of the text whole gives; what the writer
// writes for the values read reads back to a fixed point; and a node line
// of those values formatted straight into memory is the statement
// writer's, byte for byte.
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/channel.h"
#include "fuzz/harness.h"
#include "textio/failure_end.h"
#include "datafiles/free_form_channels.h"
#include "datafiles/free_form_pieces.h"
#include "textio/free_form_halves.h"
#include "textio/number_formatting.h"
#include "textio/number_lines.h"

using namespace vardo;
using namespace vardo::fuzzing;

namespace {

constexpr int kValues = 12;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Writes the values with the free-form writer and reads them back.
void readBackWritten(const int32_t* ints, const float* reals, int32_t* intsBack, float* realsBack) {
  writeWholeFile("written.txt", "");
  openChannel(3, "written.txt", "OLD");
  FreeFormWrite write;
  beginFreeFormWrite(write, 3);
  for (int i = 0; i < kValues; ++i) writeValue(write, ints[i]);
  for (int i = 0; i < kValues; ++i) writeValue(write, reals[i]);
  endFreeFormWrite(write);
  closeChannel(3);
  openChannel(3, "written.txt", "OLD");
  freeFormRead(3, {items(intsBack, kValues), items(realsBack, kValues)});
  closeChannel(3);
}

// Both ways over the same text, the text split wherever it is long enough.
void compareHalves(const std::string& text, int64_t count) {
  TokenScanner one, two;
  if (!startScan(one, text) || !startScan(two, text)) return;
  std::vector<float> byOne(static_cast<size_t>(count), -7.0f), byTwo(byOne);
  ReadStatus status = ReadStatus::ok;
  int64_t taken = 0;
  while (taken < count && !one.slashSeen) {
    status = takeValue(one, byOne[static_cast<size_t>(taken)]);
    ++taken;
    if (status != ReadStatus::ok) break;
  }
  int64_t takenTwo = 0;
  const ReadStatus statusTwo = takeReal32Values(two, byTwo.data(), count, takenTwo, 1);
  if (statusTwo != status || takenTwo != taken) propertyBroken("two halves end differently");
  // Past a failing value the targets are not looked at.
  const int64_t compared = status == ReadStatus::ok ? count : taken;
  for (int64_t i = 0; i < compared; ++i) {
    if (!sameBits(byOne[static_cast<size_t>(i)], byTwo[static_cast<size_t>(i)])) {
      propertyBroken("two halves give another value");
    }
  }
  if (scannedBytes(one) != scannedBytes(two)) propertyBroken("two halves end elsewhere");
}

// A statement of a few integers and many reals, then one more statement,
// read in pieces of pieceBytes and from the text whole.
struct StatementRead {
  bool done = false;  // false: the pieces gave up, or the read failed
  int failure = 0;
  std::vector<int32_t> ints;
  std::vector<float> reals;
  int32_t next = -1;
};

StatementRead readStatement(int32_t channel, int64_t ints, int64_t reals, int64_t pieceBytes) {
  StatementRead r;
  r.ints.assign(static_cast<size_t>(ints), -3);
  r.reals.assign(static_cast<size_t>(reals), -7.0f);
  if (auto failure = failureOf([&] {
        openChannel(channel, "values.txt", "OLD");
        const auto list = {items(r.ints.data(), ints), items(r.reals.data(), reals)};
        if (pieceBytes > 0) {
          r.done = freeFormReadInPieces(channel, list, pieceBytes, 1);
        } else {
          freeFormRead(channel, list);
          r.done = true;
        }
        if (r.done) freeFormRead(channel, {item(r.next)});
        closeChannel(channel);
      })) {
    r.failure = failure->number;
    closeChannel(channel);
  }
  return r;
}

void comparePieces(uint8_t shape) {
  const int64_t ints = shape % 3;
  const int64_t reals = 1 + shape % 29;
  const int64_t pieceBytes = 8 + shape % 41;
  const StatementRead pieces = readStatement(4, ints, reals, pieceBytes);
  if (!pieces.done) {
    // Giving up is always allowed; a failure of their own is not (they
    // leave every failure of the text to the read of the text whole).
    if (pieces.failure != 0) propertyBroken("the pieces failed by themselves");
    return;
  }
  const StatementRead whole = readStatement(5, ints, reals, 0);
  if (whole.failure != pieces.failure || whole.ints != pieces.ints || whole.next != pieces.next) {
    propertyBroken("the pieces read otherwise than the text whole");
  }
  for (size_t i = 0; i < whole.reals.size(); ++i) {
    if (!sameBits(whole.reals[i], pieces.reals[i])) propertyBroken("the pieces give another real");
  }
}

// The first integer as the node index, then the other values as its row,
// taken every stride-th value.
template <class T>
void expectSameNodeLines(int32_t first, const T* row, int64_t count, int64_t stride, int width) {
  FreeFormWrite write;
  beginFreeFormWrite(write, 3);
  writeValue(write, first);
  for (int64_t i = 0; i < count; ++i) writeValue(write, row[i * stride]);
  const std::string_view statement = finishFreeFormLines(write);
  std::string lines(numberLinesBytes(count, width), '#');
  const char* end = putNumberLines(lines.data(), first, row, count, stride);
  if (std::string_view(lines.data(), static_cast<size_t>(end - lines.data())) != statement)
    propertyBroken("a node line formatted in memory differs from the statement writer's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpHarness();
  if (size < 1) return 0;
  const uint8_t shape = data[0];
  writeWholeFile("values.txt", data + 1, size - 1);
  compareHalves(std::string(reinterpret_cast<const char*>(data + 1), size - 1), 1 + shape % 64);
  comparePieces(shape);
  int32_t ints[kValues] = {};
  float reals[kValues] = {};
  if (auto failure = failureOf([&] {
        openChannel(2, "values.txt", "OLD");
        // Statements of different lengths and kinds, chosen by the first byte.
        for (int statement = 0; statement < 3; ++statement) {
          FreeFormRead read;
          beginFreeFormRead(read, 2);
          const int count = 1 + ((shape >> (2 * statement)) & 7);
          for (int i = 0; i < count; ++i) {
            if ((shape >> (i % 8)) & 1) {
              readValue(read, ints[(statement * 4 + i) % kValues]);
            } else {
              readValue(read, reals[(statement * 4 + i) % kValues]);
            }
          }
          endFreeFormRead(read);
        }
        closeChannel(2);
      })) {
    expectReportAmong(*failure, {24, 59, 64});
  }

  expectSameNodeLines(ints[0], ints + 1, kValues - 1, 1, kInt32FieldWidth);
  expectSameNodeLines(ints[0], reals, kValues, 1, kReal32FieldWidth);
  expectSameNodeLines(ints[1], reals + 1, kValues / 2, 2, kReal32FieldWidth);  // a column of a table
  for (float& r : reals) {
    if (r != r || r - r != 0.0f) r = 0.0f;  // the reader never gives NaN or infinity
  }
  int32_t intsBack[kValues], intsAgain[kValues];
  float realsBack[kValues], realsAgain[kValues];
  if (auto failure = failureOf([&] {
        readBackWritten(ints, reals, intsBack, realsBack);
        readBackWritten(intsBack, realsBack, intsAgain, realsAgain);
      })) {
    propertyBroken("written values do not read back: " + failureText(*failure));
  }
  for (int i = 0; i < kValues; ++i) {
    if (intsBack[i] != ints[i]) propertyBroken("int32 does not read back");
    if (!sameBits(realsAgain[i], realsBack[i])) propertyBroken("real32 has no fixed point");
  }
  return 0;
}

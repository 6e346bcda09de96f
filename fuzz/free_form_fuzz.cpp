// The free-form reader on arbitrary bytes: a read ends with values or with
// failure 24, 59 or 64; what the writer writes for the values read reads
// back to a fixed point; and a node line of those values formatted straight
// into memory is the statement writer's, byte for byte.
#include <cstring>
#include <string>

#include "datafiles/channel.h"
#include "fuzz/harness.h"
#include "datafiles/free_form_channels.h"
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
  int32_t ints[kValues] = {};
  float reals[kValues] = {};
  try {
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
  } catch (const HarnessFailure& failure) {
    expectReportAmong(failure, {24, 59, 64});
  }

  expectSameNodeLines(ints[0], ints + 1, kValues - 1, 1, kInt32FieldWidth);
  expectSameNodeLines(ints[0], reals, kValues, 1, kReal32FieldWidth);
  expectSameNodeLines(ints[1], reals + 1, kValues / 2, 2, kReal32FieldWidth);  // a column of a table
  for (float& r : reals) {
    if (r != r || r - r != 0.0f) r = 0.0f;  // the reader never gives NaN or infinity
  }
  int32_t intsBack[kValues], intsAgain[kValues];
  float realsBack[kValues], realsAgain[kValues];
  try {
    readBackWritten(ints, reals, intsBack, realsBack);
    readBackWritten(intsBack, realsBack, intsAgain, realsAgain);
  } catch (const HarnessFailure& failure) {
    propertyBroken("written values do not read back: " + failureText(failure.report));
  }
  for (int i = 0; i < kValues; ++i) {
    if (intsBack[i] != ints[i]) propertyBroken("int32 does not read back");
    if (!sameBits(realsAgain[i], realsBack[i])) propertyBroken("real32 has no fixed point");
  }
  return 0;
}

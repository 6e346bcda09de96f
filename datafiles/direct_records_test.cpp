#include <unistd.h>

#include <algorithm>
#include <vector>

#include "tests/support/channel_testing.h"
#include "tests/support/file_handles.h"

namespace vardo::testing {
namespace {

class DirectRecords : public ChannelTest {
 protected:
  // An element file: record m holds direction values m + 0.1 k and the
  // force 100 m at offset 8D + 24, each record B = 32 D + 224 bytes.
  std::string elementFile(int dofPerNode, int records, bool bigEndian = false) {
    size_t recordBytes = static_cast<size_t>(32 * dofPerNode + 224);
    std::string bytes(recordBytes * static_cast<size_t>(records), '\0');
    for (int m = 1; m <= records; ++m) {
      char* at = bytes.data() + (m - 1) * recordBytes;
      for (int k = 0; k < dofPerNode; ++k) put(at + 8 * k, m + 0.1 * (k + 1), bigEndian);
      put(at + 8 * dofPerNode + 24, 100.0 * m, bigEndian);
    }
    return bytes;
  }
  static void put(char* at, double value, bool bigEndian) {
    std::memcpy(at, &value, 8);
    if (bigEndian) swapElements(at, 1, 8);
  }
  void openElements(int dofPerNode) {
    openChannel(2, dir.file("el.unf"), "OLD", Organization::directBinary, 8 * dofPerNode + 56);
  }
};

struct Fields {
  double direction[3] = {};
  double values[3] = {};
  double force = 0;
};

int32_t readFields(int32_t record, int dofPerNode, Fields& f) {
  RecordTarget targets[] = {target(f.direction, dofPerNode), target(f.values, 3),
                            target(&f.force, 1)};
  return readDirectRecordStatus(2, record, targets);
}

TEST_F(DirectRecords, RecordsLieAtFixedOffsets) {
  for (int dofPerNode : {2, 3}) {
    SCOPED_TRACE(dofPerNode);
    writeFile(dir.file("el.unf"), elementFile(dofPerNode, 4));
    if (dofPerNode == 2) {
      double force;
      std::memcpy(&force, readFile(dir.file("el.unf")).data() + 616, 8);
      EXPECT_EQ(force, 300.0) << "element 3's force at byte 616 when B = 288";
    }
    openElements(dofPerNode);
    Fields f;
    EXPECT_EQ(readFields(3, dofPerNode, f), 0);
    EXPECT_EQ(f.direction[0], 3.1);
    EXPECT_EQ(f.direction[dofPerNode - 1], 3 + 0.1 * dofPerNode);
    EXPECT_EQ(f.force, 300.0);
    Fields g;
    readDirectRecord(2, 1, std::vector<RecordTarget>{target(&g.force, 1)});
    EXPECT_EQ(g.force, 1.1);
    closeChannel(2);
  }
}

TEST_F(DirectRecords, StatusesLeaveTheChannelUsable) {
  writeFile(dir.file("el.unf"), elementFile(2, 3));
  openElements(2);
  Fields f;
  EXPECT_EQ(readFields(0, 2, f), 25);
  EXPECT_EQ(readFields(-4, 2, f), 25);
  EXPECT_EQ(readFields(4, 2, f), 36);
  EXPECT_EQ(readFields(2'000'000'000, 2, f), 36);
  std::vector<double> tooMany(37);  // 296 bytes from a record of 288
  EXPECT_EQ(readDirectRecordStatus(2, 1, std::vector<RecordTarget>{target(tooMany.data(), 37)}), 67);
  EXPECT_EQ(readFields(2, 2, f), 0);
  EXPECT_EQ(f.force, 200.0);
}

TEST_F(DirectRecords, LastRecordCutShortReadsZeros) {
  writeFile(dir.file("el.unf"), elementFile(2, 2).substr(0, 288 + 8));
  openElements(2);
  Fields f;
  f.force = 7;
  f.direction[1] = 7;
  EXPECT_EQ(readFields(2, 2, f), 0);
  EXPECT_EQ(f.direction[0], 2.1);
  EXPECT_EQ(f.direction[1], 0.0);  // beyond the end of the file
  EXPECT_EQ(f.force, 0.0);
}

// A run of records in one piece: whole records, the part of the last one
// beyond the end of the file as zeros; a run reaching past the last record
// or starting below 1 reads nothing.
TEST_F(DirectRecords, RunsOfRecordsReadInOnePiece) {
  const std::string file = elementFile(2, 3).substr(0, 2 * 288 + 8);  // record 3 cut short
  writeFile(dir.file("el.unf"), file);
  openElements(2);
  EXPECT_EQ(directRecordCount(2), 3);
  EXPECT_EQ(directRecordLength(2), 288);
  std::string piece(3 * 288, 'x');
  auto* out = reinterpret_cast<unsigned char*>(piece.data());
  EXPECT_EQ(readDirectRecordRun(2, 2, 2, out), 0);
  std::string expected = file.substr(288);
  expected.resize(2 * 288, '\0');
  EXPECT_EQ(piece.substr(0, 2 * 288), expected);
  EXPECT_EQ(piece.substr(2 * 288), std::string(288, 'x')) << "nothing past the run";
  EXPECT_EQ(readDirectRecordRun(2, 2, 3, out), 36);
  EXPECT_EQ(readDirectRecordRun(2, 0, 2, out), 25);
  EXPECT_EQ(readDirectRecordRun(2, 1, 0, out), 0);
  failSystemCallForTesting(SystemCall::read, 1, platform::ErrorKind::ioError);
  EXPECT_EQ(readDirectRecordRun(2, 1, 1, out), 39) << "refused by the system";
  EXPECT_EQ(readDirectRecordRun(2, 1, 1, out), 0) << "and usable after";
  EXPECT_EQ(piece.substr(0, 288), file.substr(0, 288));
}

// The file is cut short after the open: a read that meets
// the new end ends the run with 39 and says why (a run of records through
// its caller); one wholly before the new end still works.
TEST_F(DirectRecords, AFileCutShortAfterTheOpenEndsTheRun) {
  writeFile(dir.file("el.unf"), elementFile(2, 4));
  ChildResult result = runInChild([&] {
    openElements(2);
    ASSERT_TRUE(cutFileHeldByAChannel(dir.file("el.unf"), 288 + 8));
    Fields f;
    if (readFields(1, 2, f) != 0 || f.force != 100.0) std::_Exit(90);
    std::string piece(2 * 288, '\0');
    // A run of records hands the end of the run to its caller.
    if (readDirectRecordRun(2, 1, 2, reinterpret_cast<unsigned char*>(piece.data())) ==
        kDirectFileCutShort) {
      failDirectFileCutShort(2);
    }
  });
  expectReport(result, 39, "error during read, unit 2, file " + dir.file("el.unf"),
               "the file was cut short while it was being read");
  writeFile(dir.file("el.unf"), elementFile(2, 4));
  result = runInChild([&] {
    openElements(2);
    ASSERT_TRUE(cutFileHeldByAChannel(dir.file("el.unf"), 0));
    Fields f;
    readFields(3, 2, f);
  });
  expectReport(result, 39, "error during read, unit 2, file " + dir.file("el.unf"),
               "the file was cut short while it was being read");
}

TEST_F(DirectRecords, EmptyFileHasNoRecord) {
  writeFile(dir.file("el.unf"), "");
  openElements(2);
  Fields f;
  EXPECT_EQ(readFields(1, 2, f), 36);
}

// The bytes handed out for a reader that decodes them itself agree with
// what readDirectRecordStatus fills in, statuses included.
TEST_F(DirectRecords, RecordBytesAgreeWithTheReadIntoTargets) {
  std::string file = elementFile(2, 3).substr(0, 2 * 288 + 8);  // record 3 cut short
  writeFile(dir.file("el.unf"), file);
  openElements(2);
  struct Case {
    int32_t record;
    int64_t bytes;
    int32_t status;
  };
  const Case cases[] = {{1, 72, 0}, {2, 288, 0}, {3, 72, 0},  {3, 0, 0},
                        {0, 8, 25}, {-1, 8, 25}, {4, 8, 36}, {1, 289, 67}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    int32_t status = -1;
    const unsigned char* bytes = directRecordBytes(2, c.record, c.bytes, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(bytes == nullptr, c.status != 0);
    if (bytes == nullptr) continue;
    std::string expected = file.substr(std::min(file.size(), size_t(c.record - 1) * 288),
                                       static_cast<size_t>(c.bytes));
    expected.resize(static_cast<size_t>(c.bytes), '\0');  // beyond the end: zeros
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(c.bytes)),
              expected);
  }
  failSystemCallForTesting(SystemCall::read, 1, platform::ErrorKind::ioError);
  int32_t status = 0;
  EXPECT_EQ(directRecordBytes(2, 1, 72, status), nullptr);
  EXPECT_EQ(status, 39) << "refused by the system";
  EXPECT_FALSE(channelIsBigEndian(2));
  closeChannel(2);
  EXPECT_EQ(directRecordBytes(2, 1, 8, status), nullptr) << "closed channel";
  EXPECT_EQ(status, 39);
  EXPECT_EQ(directRecordCount(2), 0);
}

bool elementsAreBigEndian(int32_t, std::string_view path) { return path.ends_with("el.unf"); }

TEST_F(DirectRecords, BigEndianChannelsTurnValues) {
  setByteOrderRule(elementsAreBigEndian);
  writeFile(dir.file("el.unf"), elementFile(2, 2, true));
  openElements(2);
  Fields f;
  EXPECT_EQ(readFields(2, 2, f), 0);
  EXPECT_EQ(f.direction[1], 2.2);
  EXPECT_EQ(f.force, 200.0);
  EXPECT_TRUE(channelIsBigEndian(2));
}

TEST_F(DirectRecords, FailureWithoutStatusEndsTheRun) {
  writeFile(dir.file("el.unf"), elementFile(2, 1));
  ChildResult result = runInChild([&] {
    openElements(2);
    double force;
    readDirectRecord(2, 9, std::vector<RecordTarget>{target(&force, 1)});
  });
  expectReport(result, 36,
               "attempt to access non-existent record, unit 2, file " + dir.file("el.unf"));
}

}  // namespace
}  // namespace vardo::testing

/*
 * Checks the framing of binary records in both directions: records written through a channel are
 * compared with literal bytes, and files built by hand are read back into typed targets. A test
 * first puts the file on disk, then opens a channel on it, reads or writes records in file order,
 * and closes the channel. A read or write moves the channel's position to the next record, so
 * reading from the start again takes a new open. A failed read ends the process, so those reads
 * run in a child whose exit code and error text are judged.
 */
#include <unistd.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "tests/support/channel_testing.h"
#include "tests/support/file_handles.h"

namespace vardo::testing {
namespace {

// The channel is opened as "OLD", so a test creates the file with writeFile first, even when it is
// to be written from nothing.
class SequentialRecords : public ChannelTest {
 protected:
  void openBinary(int32_t channel, const std::string& name) {
    openChannel(channel, dir.file(name), "OLD", Organization::sequentialBinary);
  }
};

// Length 16 (0x10), then 1.0 and -2.0 as little-endian doubles, then 16 again: 24 bytes. The
// explicit sizes are needed because a plain literal would end at its first zero byte.
const std::string kOneAndMinusTwo =
    std::string("\x10\0\0\0", 4) + std::string("\0\0\0\0\0\0\xF0\x3F", 8) +
    std::string("\0\0\0\0\0\0\0\xC0", 8) + std::string("\x10\0\0\0", 4);

TEST_F(SequentialRecords, RewrittenFileHoldsExactlyTheNewRecord) {
  // The old contents are longer than the 24 bytes of the new record, so any 'o' left behind would
  // show in the comparison.
  writeFile(dir.file("b.UNF"), std::string(1000, 'o'));
  openBinary(2, "b.UNF");
  const double rhs[] = {1.0, -2.0};
  RecordSource values[] = {source(rhs, 2)};
  writeSequentialRecord(2, values);
  closeChannel(2);
  EXPECT_EQ(readFile(dir.file("b.UNF")), kOneAndMinusTwo);

  openBinary(2, "b.UNF");
  double back[2] = {};
  RecordTarget targets[] = {target(back, 2)};
  readSequentialRecord(2, targets);
  EXPECT_EQ(back[0], 1.0);
  EXPECT_EQ(back[1], -2.0);
}

TEST_F(SequentialRecords, EmptyRecordIsTwoZeroLengths) {
  writeFile(dir.file("b.UNF"), std::string(50, 'o'));
  openBinary(2, "b.UNF");
  // With no data the writer still opens and closes one subrecord of length 0, which gives the two
  // 4-byte zeros. Its loop over the values alone would put out nothing.
  writeSequentialRecord(2, {});
  closeChannel(2);
  EXPECT_EQ(readFile(dir.file("b.UNF")), std::string(8, '\0'));
  openBinary(2, "b.UNF");
  readSequentialRecord(2, {});  // a read with no targets still takes one record
}

TEST_F(SequentialRecords, SurplusIsSkippedAndTrailingLengthNotChecked) {
  // The trailing 999 disagrees with the leading 12 on purpose. The next record is found from the
  // leading length alone: 8 + 12 puts it at offset 20.
  std::string first = le32(12) + raw(int32_t{1}) + raw(int32_t{2}) + raw(int32_t{3}) + le32(999);
  std::string second = record(raw(2.5f) + raw(int32_t{-4}));
  writeFile(dir.file("nei.unf"), first + second);
  openBinary(2, "nei.unf");
  int32_t firstTwo[2] = {};
  RecordTarget firstTargets[] = {target(firstTwo, 2)};
  readSequentialRecord(2, firstTargets);
  EXPECT_EQ(firstTwo[0], 1);
  EXPECT_EQ(firstTwo[1], 2);
  float value = 0;
  int32_t state = 0;
  // The middle target has a count of 0, so the cursor counts it as full at once and steps over it
  // without touching its null pointer.
  RecordTarget secondTargets[] = {target(&value, 1), {nullptr, 0, 8}, target(&state, 1)};
  readSequentialRecord(2, secondTargets);
  EXPECT_EQ(value, 2.5f);
  EXPECT_EQ(state, -4);
}

// The record's first 8,192 bytes are fetched into a window, 8,188 of them data. The counts take
// 12,000 bytes, so 8,188 are copied from the window and 3,812 read from the file; the table comes
// wholly from the file. The test thus covers the join inside a target.
TEST_F(SequentialRecords, LargeTablesGoStraightIntoAndOutOfOneRecord) {
  std::vector<double> table(400'000);
  std::iota(table.begin(), table.end(), 0.5);
  std::vector<int32_t> counts(3000, 7);
  writeFile(dir.file("u.UNF"), "");
  openBinary(3, "u.UNF");
  RecordSource values[] = {source(counts.data(), 3000), source(table.data(), 400'000)};
  writeSequentialRecord(3, values);
  closeChannel(3);
  // The 8 bytes are one pair of lengths, which shows that the record was not split into a chain.
  EXPECT_EQ(readFile(dir.file("u.UNF")).size(), 8u + 12'000 + 3'200'000);

  openBinary(3, "u.UNF");
  std::vector<double> tableBack(400'000);
  std::vector<int32_t> countsBack(3000);
  RecordTarget targets[] = {target(countsBack.data(), 3000), target(tableBack.data(), 400'000)};
  readSequentialRecord(3, targets);
  EXPECT_EQ(countsBack, counts);
  EXPECT_EQ(tableBack, table);
}

// One file and the failure its read must end with. The number is both the child's exit code and
// the number of the report; targetInts is how many int32 values are asked for.
struct ReadFailureCase {
  const char* label;
  std::string contents;
  int64_t targetInts;
  int number;
  const char* message;
};

// A record of `dataBytes` data bytes cut to `fileBytes` bytes in all.
std::string cutRecord(int32_t dataBytes, size_t fileBytes) {
  // A full frame is dataBytes + 8 bytes. For 10,000 data bytes that is 10,008, so a cut at 10,004
  // removes just the trailing length.
  return (le32(dataBytes) + std::string(static_cast<size_t>(dataBytes), 'd') + le32(dataBytes))
      .substr(0, fileBytes);
}

TEST_F(SequentialRecords, ReadFailuresCarryTheirNumbers) {
  // For a record cut short, the choice between 24 and 39 rests on the bytes from the record's
  // start to the end of the file: up to 8,192 give 24, one more gives 39. A sound record with too
  // few values is a different matter: one int32 for two wanted gives 67.
  const ReadFailureCase cases[] = {
      {"empty file, empty targets", "", 0, 24, "end-of-file during read"},
      {"three bytes", "\x04\0\0", 1, 24, "end-of-file during read"},
      {"short record", record(raw(int32_t{1})), 2, 67, "input statement requires too much data"},
      {"cut within the first 8,192 bytes", cutRecord(100, 50), 1, 24, "end-of-file during read"},
      {"file ends at byte 8,192", cutRecord(10'000, 8192), 1, 24, "end-of-file during read"},
      {"file goes on past byte 8,192", cutRecord(10'000, 8193), 1, 39, "error during read"},
      {"trailing length missing past 8,192", cutRecord(10'000, 10'004), 1, 39, "error during read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(dir.file("nei.unf"), c.contents);
    ChildResult result = runInChild([&] {
      openBinary(2, "nei.unf");
      std::vector<int32_t> table(static_cast<size_t>(c.targetInts));
      RecordTarget targets[] = {target(table.data(), c.targetInts)};
      readSequentialRecord(2, targets);
    });
    expectReport(result, c.number, std::string(c.message) + ", unit 2, file " + dir.file("nei.unf"));
  }
}

// The file is cut while the run reads it: before the read
// takes the size, or between its pieces (at the nth read call). Either way
// 39 with the system line that says so, never the 24 of a file that was
// short from the start.
TEST_F(SequentialRecords, AFileCutShortWhileItIsReadEndsTheRunWith39) {
  const std::string contents = record(std::string(20'000, 'd'));
  struct Cut {
    const char* label;
    int64_t atRead;  // 0: before the read begins
    int64_t toBytes;
  };
  // The record takes 20,008 bytes. Cut to 100 beforehand, the file is already smaller than at its
  // open. Cut to 0 at the first read, the window gets nothing. Cut to 9,000 at the second, the
  // window's 8,192 bytes are sound, but the read that follows wants 11,812 more and finds 808.
  const Cut cuts[] = {{"before the read", 0, 100}, {"at the first piece", 1, 0},
                      {"between the pieces", 2, 9000}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.label);
    writeFile(dir.file("nei.unf"), contents);
    ChildResult result = runInChild([&] {
      openBinary(2, "nei.unf");
      const std::string path = dir.file("nei.unf");
      int64_t reads = 0;
      if (cut.atRead == 0) {
        ASSERT_TRUE(cutFileHeldByAChannel(path, cut.toBytes));
      } else {
        // Set after the open, so that the count starts with the record's own reads.
        setSystemCallHookForTesting([&](SystemCall kind) {
          if (kind == SystemCall::read && ++reads == cut.atRead) {
            // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
            // return one.
            EXPECT_TRUE(cutFileHeldByAChannel(path, cut.toBytes));
          }
          return platform::SystemError{};
        });
      }
      std::vector<char> data(20'000);
      RecordTarget targets[] = {{data.data(), 20'000, 1}};
      readSequentialRecord(2, targets);
    });
    expectReport(result, 39, "error during read, unit 2, file " + dir.file("nei.unf"),
                 "the file was cut short while it was being read");
  }
}

TEST_F(SequentialRecords, LongRecordsAreChainsOfSubrecords) {
  // The limit counts data bytes without the lengths, so 12 bytes become subrecords of 5, 5 and 2,
  // and the cuts fall inside the 4-byte values.
  setSubrecordLimitForTesting(5);
  writeFile(dir.file("b.UNF"), "");
  openBinary(2, "b.UNF");
  // In little-endian order the data bytes run 1, 2, 3 up to 12, so a byte lost or moved at a join
  // changes the result.
  const int32_t values[] = {0x04030201, 0x08070605, 0x0C0B0A09};
  RecordSource sources[] = {source(values, 3)};
  writeSequentialRecord(2, sources);
  writeSequentialRecord(2, sources);
  closeChannel(2);
  std::string data = raw(values);
  std::string one = le32(-5) + data.substr(0, 5) + le32(5) +   // followed: leading negated
                    le32(-5) + data.substr(5, 5) + le32(-5) +  // both
                    le32(2) + data.substr(10, 2) + le32(-2);   // continues: trailing negated
  EXPECT_EQ(readFile(dir.file("b.UNF")), one + one);

  setSubrecordLimitForTesting(0);  // a reader follows a chain whatever the limit
  openBinary(2, "b.UNF");
  int32_t first = 0;
  int32_t rest[2] = {};
  // The targets don't line up with the subrecords: rest[0] takes one byte from the first and three
  // from the second, rest[1] two from the second and two from the third.
  RecordTarget targets[] = {target(&first, 1), target(rest, 2)};
  readSequentialRecord(2, targets);
  EXPECT_EQ(first, values[0]);
  EXPECT_EQ(rest[1], values[2]);
  RecordTarget firstOnly[] = {target(&first, 1)};
  readSequentialRecord(2, firstOnly);  // the second record: rest of its chain skipped
  EXPECT_EQ(first, values[0]);
  // The child reads the file again from its start (the test's own channel is
  // closed first: Windows lets no other program write a file a channel holds).
  closeChannel(2);
  // The third read shows that the second one passed its whole chain although its target was full
  // after 4 bytes: the position is at the end of the file, hence 24.
  ChildResult atEnd = runInChild([&] {
    openBinary(2, "b.UNF");
    readSequentialRecord(2, firstOnly);
    readSequentialRecord(2, firstOnly);
    readSequentialRecord(2, firstOnly);
  });
  EXPECT_EQ(atEnd.exitCode, 24);
}

TEST_F(SequentialRecords, ChainShorterThanTheTargetsFailsWith67) {
  // A sound chain of two subrecords: the leading -4 says that another follows, the leading 4 that
  // it is the last. It holds 8 data bytes and the targets want 12, so the walk succeeds and the
  // unfilled targets then give 67.
  std::string chain = le32(-4) + raw(int32_t{1}) + le32(4) + le32(4) + raw(int32_t{2}) + le32(-4);
  writeFile(dir.file("nei.unf"), chain);
  ChildResult result = runInChild([&] {
    openBinary(2, "nei.unf");
    int32_t table[3];
    RecordTarget targets[] = {target(table, 3)};
    readSequentialRecord(2, targets);
  });
  EXPECT_EQ(result.exitCode, 67) << result.err;
}

bool channelSevenIsBigEndian(int32_t channel, std::string_view) { return channel == 7; }

TEST_F(SequentialRecords, BigEndianChannelsTurnLengthsAndValues) {
  setByteOrderRule(channelSevenIsBigEndian);
  writeFile(dir.file("big.unf"), "");
  writeFile(dir.file("little.unf"), "");
  const double rhs[] = {1.0, -2.0};
  RecordSource values[] = {source(rhs, 2)};
  // Both channels are open at once and get the same values, so the byte order must belong to the
  // channel and not to the run.
  openBinary(7, "big.unf");
  openBinary(2, "little.unf");
  writeSequentialRecord(7, values);
  writeSequentialRecord(2, values);
  closeChannel(7);
  closeChannel(2);
  // Literal bytes are compared because a read back alone would also pass if writing and reading
  // shared the same mistake.
  EXPECT_EQ(readFile(dir.file("big.unf")),
            be32(16) + std::string("\x3F\xF0\0\0\0\0\0\0", 8) + std::string("\xC0\0\0\0\0\0\0\0", 8) +
                be32(16));
  EXPECT_EQ(readFile(dir.file("little.unf")), kOneAndMinusTwo);

  openBinary(7, "big.unf");
  double back[2] = {};
  RecordTarget targets[] = {target(back, 2)};
  readSequentialRecord(7, targets);
  EXPECT_EQ(back[0], 1.0);
  EXPECT_EQ(back[1], -2.0);
}

// Whatever the cut, a read ends with its values or a numbered failure,
// never a crash.
TEST_F(SequentialRecords, FileCutAtEveryByteReadsOrFailsWithANumber) {
  // The first record's 12 bytes split into 6 and 6, the second's 20 into 6, 6, 6 and 2. With the
  // lengths the file is 28 + 52 = 80 bytes, so the cuts meet lengths, data and joins.
  setSubrecordLimitForTesting(6);
  writeFile(dir.file("whole.unf"), "");
  openBinary(2, "whole.unf");
  const int32_t counts[] = {1, 2, 3};
  const double values[] = {0.25, -8.0};
  RecordSource first[] = {source(counts, 3)};
  RecordSource second[] = {source(values, 2), source(counts, 1)};
  writeSequentialRecord(2, first);
  writeSequentialRecord(2, second);
  closeChannel(2);
  setSubrecordLimitForTesting(0);
  std::string whole = readFile(dir.file("whole.unf"));

  // The last turn cuts nothing and is the one that must succeed. A cut at 28 leaves the first
  // record whole, and the second read then ends with 24.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    writeFile(dir.file("cut.unf"), whole.substr(0, cut));
    ChildResult result = runInChild([&] {
      openBinary(2, "cut.unf");
      int32_t countsBack[3];
      double valuesBack[2];
      int32_t last;
      RecordTarget firstTargets[] = {target(countsBack, 3)};
      RecordTarget secondTargets[] = {target(valuesBack, 2), target(&last, 1)};
      readSequentialRecord(2, firstTargets);
      readSequentialRecord(2, secondTargets);
      // Reached only when both reads return, so the variables left uninitialised above are printed
      // only once filled.
      std::printf("%d %d %d %g %g %d", countsBack[0], countsBack[1], countsBack[2], valuesBack[0],
                  valuesBack[1], last);
      std::fflush(stdout);
    });
    // A signal here means a crash; ASSERT stops the loop at the first cut that causes one.
    ASSERT_EQ(result.termSignal, 0);
    if (cut == whole.size()) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.out, "1 2 3 0.25 -8 1");
    } else {
      EXPECT_TRUE(result.exitCode == 24 || result.exitCode == 39 || result.exitCode == 67)
          << result.exitCode << result.err;
      EXPECT_NE(result.err.find("vardo: severe ("), std::string::npos);
    }
  }
}

// A record read a piece at a time hands over what the whole read gives, in
// order, whatever the pieces, the chain of subrecords and the byte order,
// and leaves the channel at the next record.
TEST_F(SequentialRecords, PiecesHandOverWhatTheWholeReadGives) {
  setByteOrderRule(channelSevenIsBigEndian);
  std::vector<double> values(50);
  // From -20.5 to 28.5 in steps of 1: no value repeats, so a piece out of order or handed over
  // twice is seen.
  std::iota(values.begin(), values.end(), -20.5);
  const int32_t next = 77;
  // Subrecords of 13 bytes end inside a double, so a value must be put together from two of them;
  // those of 64 hold eight whole doubles.
  for (int64_t subrecordLimit : {int64_t{0}, int64_t{13}, int64_t{64}}) {
    for (int32_t channel : {2, 7}) {
      writeFile(dir.file("u.UNF"), "");
      setSubrecordLimitForTesting(subrecordLimit);
      openBinary(channel, "u.UNF");
      RecordSource first[] = {source(values.data(), 50)};
      RecordSource second[] = {source(&next, 1)};
      writeSequentialRecord(channel, first);
      writeSequentialRecord(channel, second);
      closeChannel(channel);
      setSubrecordLimitForTesting(0);
      // Fewer than 50 leaves a surplus that must be skipped. With 0 nothing is handed over, yet
      // the record is still passed.
      for (int64_t wanted : {int64_t{0}, int64_t{1}, int64_t{40}, int64_t{50}}) {
        // For 50 values, pieces of 7 give seven full ones and a last one of 1; a piece of 1000 is
        // never filled, so everything comes in one call after the walk.
        for (int64_t piece : {int64_t{1}, int64_t{3}, int64_t{7}, int64_t{1000}}) {
          SCOPED_TRACE(::testing::Message() << "subrecords of " << subrecordLimit << ", channel " << channel
                                            << ", " << wanted << " values in pieces of " << piece);
          openBinary(channel, "u.UNF");
          std::vector<double> got;
          readSequentialRecordInPieces(channel, wanted, 8, piece,
                                       [&](int64_t firstValue, const unsigned char* bytes, int64_t count) {
                                         // The first argument is the index of a value, not a byte
                                         // offset, so it equals the number of values received so
                                         // far.
                                         EXPECT_EQ(firstValue, static_cast<int64_t>(got.size()));
                                         EXPECT_LE(count, piece);
                                         for (int64_t i = 0; i < count; ++i) {
                                           double v;
                                           // The bytes are already in the machine's order on
                                           // either channel. They are copied out here because the
                                           // reader reuses its piece buffer after the call.
                                           std::memcpy(&v, bytes + 8 * i, 8);
                                           got.push_back(v);
                                         }
                                       });
          EXPECT_EQ(got, std::vector<double>(values.begin(), values.begin() + wanted));
          int32_t after = 0;
          RecordTarget afterTarget[] = {target(&after, 1)};
          readSequentialRecord(channel, afterTarget);
          EXPECT_EQ(after, next);
          closeChannel(channel);
        }
      }
    }
  }
}

// The report's own lines, without the listing of the calls that led to it.
std::string reportLines(const std::string& err) {
  std::string lines;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    // Keeps the newline with its line. Without the npos case, end + 1 would wrap to 0 and the loop
    // would start over for ever.
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(at, 7, "vardo: ") == 0) lines += err.substr(at, end - at);
    at = end;
  }
  return lines;
}

// Its failures are the whole read's: a record shorter than wanted (67), a
// file cut anywhere (the same number as the whole read at that cut).
TEST_F(SequentialRecords, PiecesFailAsTheWholeReadFails) {
  // Nine doubles are 72 bytes, split into 20, 20, 20 and 12. Pieces of two values (16 bytes)
  // therefore end at other places than the subrecords.
  setSubrecordLimitForTesting(20);
  writeFile(dir.file("whole.unf"), "");
  openBinary(2, "whole.unf");
  std::vector<double> values(9, 1.5);
  RecordSource sources[] = {source(values.data(), 9)};
  writeSequentialRecord(2, sources);
  closeChannel(2);
  setSubrecordLimitForTesting(0);
  const std::string whole = readFile(dir.file("whole.unf"));
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    writeFile(dir.file("cut.unf"), whole.substr(0, cut));
    // On the uncut file 9 values succeed and 10 end with 67. On a cut file the walk's own failure
    // is reported before the count of values is looked at, so both amounts end alike.
    for (int64_t wanted : {int64_t{9}, int64_t{10}}) {
      ChildResult byWhole = runInChild([&] {
        openBinary(2, "cut.unf");
        std::vector<double> back(static_cast<size_t>(wanted));
        RecordTarget targets[] = {target(back.data(), wanted)};
        readSequentialRecord(2, targets);
      });
      ChildResult byPieces = runInChild([&] {
        openBinary(2, "cut.unf");
        // The taker ignores its values, since pieces can be handed over before a later part of the
        // record fails; only the ending is compared.
        readSequentialRecordInPieces(2, wanted, 8, 2, [](int64_t, const unsigned char*, int64_t) {});
      });
      EXPECT_EQ(byPieces.exitCode, byWhole.exitCode) << byPieces.err;
      // The two reads go through different functions, so their call listings may differ; only the
      // report's own lines have to match.
      EXPECT_EQ(reportLines(byPieces.err), reportLines(byWhole.err));
    }
  }
}

}  // namespace
}  // namespace vardo::testing

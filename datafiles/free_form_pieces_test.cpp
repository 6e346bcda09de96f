// The loads of a step read a piece at a time against the same read of the
// text whole, with pieces of a few dozen bytes so that every rule meets a
// piece's end: values, the place the next statement begins, and giving up
// (the channel left as it was) wherever the pieces would read otherwise.
#include "datafiles/free_form_pieces.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/channel_testing.h"
#include "tests/support/file_handles.h"

namespace vardo::testing {
namespace {

constexpr int kLoads = 24;

struct Outcome {
  bool inPieces = false;
  int32_t header[4] = {};
  std::vector<uint32_t> loadBits = std::vector<uint32_t>(kLoads, 0x7F7F7F7Fu);
  int32_t next = -1;  // the value of the statement after
};

// The loads statement and one statement after it, on channel 2. With
// pieceBytes 0 the usual read, else the read in pieces (and the usual read
// where that gives up, on the same channel, as freeFormRead does), each
// piece in two halves from twoHalvesFrom bytes.
Outcome readLoads(const std::string& file, int64_t pieceBytes, int64_t twoHalvesFrom = kTwoHalvesFromBytes) {
  Outcome o;
  openChannel(2, file, "OLD");
  std::vector<float> loads(kLoads, 7.0f);
  auto list = {items(o.header, 4), items(loads.data(), kLoads)};
  if (pieceBytes > 0) o.inPieces = freeFormReadInPieces(2, list, pieceBytes, twoHalvesFrom);
  if (!o.inPieces) freeFormRead(2, list);
  std::memcpy(o.loadBits.data(), loads.data(), kLoads * sizeof(float));
  freeFormRead(2, {item(o.next)});
  closeChannel(2);
  return o;
}

// Lines of plain loads, three to a line (60 bytes at most, the header's line included), `odd` put
// before load oddAt, then a line with the next statement's value.
std::string loadText(const std::string& header, const std::string& odd = "", int oddAt = -1) {
  std::string text = header;
  for (int i = 0; i < kLoads; ++i) {
    if (i == oddAt) text += " " + odd;
    text += (i % 2 ? "  -" : "   ") + std::to_string(i) + ".2500000E+0" + std::to_string(i % 10);
    text += i % 3 == 2 ? (i % 2 ? "\r\n" : "\n") : (i % 7 == 3 ? "\t" : "");
  }
  return text + "\n 99 98\n";
}

class StatementPieces : public ChannelTest {};

TEST_F(StatementPieces, PlainLoadsReadAsTheWholeTextReadsThem) {
  const std::string texts[] = {
      loadText("7 1 0 0\n"),
      loadText("7 1 0 0"),                   // the loads go on on the header's line
      loadText("  7,1, 0 , 0 \r\n\n\n"),     // commas and empty lines before the loads
      loadText("7 1 0 0\n", "\n  \n\t\n", 12),  // blank lines among them
      loadText("7 1 0 0\n") + "1e5 1e6\n",   // more after the next statement
      loadText("4*0\n"),                     // a repeat form used up by the header
      loadText("7 1 0 0\n") + "\x1a\n",     // a Ctrl-Z line after the statement
  };
  for (const std::string& text : texts) {
    writeFile(dir.file("7.unf"), text);
    const Outcome whole = readLoads(dir.file("7.unf"), 0);
    for (int64_t piece : {int64_t{60}, int64_t{61}, int64_t{64}, int64_t{100}, static_cast<int64_t>(text.size() / 2)}) {
      SCOPED_TRACE(::testing::Message() << "piece " << piece << ", text:\n" << text);
      // On one thread, and in two halves while the next piece is read.
      for (int64_t twoHalvesFrom : {kTwoHalvesFromBytes, int64_t{1}}) {
        const Outcome got = readLoads(dir.file("7.unf"), piece, twoHalvesFrom);
        EXPECT_TRUE(got.inPieces);
        EXPECT_EQ(std::vector<int32_t>(got.header, got.header + 4),
                  std::vector<int32_t>(whole.header, whole.header + 4));
        EXPECT_EQ(got.loadBits, whole.loadBits);
        EXPECT_EQ(got.next, whole.next);
        EXPECT_EQ(got.next, 99);
      }
    }
  }
}

TEST_F(StatementPieces, WhatReadsOtherwiseInPiecesIsReadWhole) {
  const std::string texts[] = {
      loadText("7 1 0 0\n", "1.5, ", 17),            // a comma among the loads
      loadText("7 1 0 0\n", "2*3.5 ", 20),           // a repeat form
      loadText("7 1 0 0\n", "/ ", 22),               // a slash ends the read
      loadText("7 1 0 0\n", std::string(80, ' '), 11),  // a line longer than a piece
      loadText("5*0\n"),                            // the header's repeat form goes on into the loads
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    writeFile(dir.file("7.unf"), text);
    const Outcome whole = readLoads(dir.file("7.unf"), 0);
    for (int64_t twoHalvesFrom : {kTwoHalvesFromBytes, int64_t{1}}) {
      const Outcome got = readLoads(dir.file("7.unf"), 60, twoHalvesFrom);
      EXPECT_FALSE(got.inPieces);
      EXPECT_EQ(got.loadBits, whole.loadBits);
      EXPECT_EQ(got.next, whole.next);
    }
  }
}

// Where the usual read fails, the pieces give up before it and leave the
// failure to it (the run ends there, so this is seen without the usual read).
TEST_F(StatementPieces, TextsThatFailAreLeftToTheUsualRead) {
  const std::string texts[] = {
      loadText("7 1 0 0\n").substr(0, 300),       // the data end before the last load
      loadText("7 1 0 0\n", "1.0x ", 19),         // a value that is no number
      loadText("7 1 0 0\n", "1e99 ", 19),         // beyond a real32
      loadText("7 1 0 0\n", "\n\x1a\n", 16),      // a Ctrl-Z line ends the data
      "\x1a\n" + loadText("7 1 0 0\n"),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    writeFile(dir.file("7.unf"), text);
    openChannel(2, dir.file("7.unf"), "OLD");
    int32_t header[4] = {};
    std::vector<float> loads(kLoads);
    EXPECT_FALSE(freeFormReadInPieces(2, {items(header, 4), items(loads.data(), kLoads)}, 60));
    closeChannel(2);
  }
}

// The file as it was at the open is read: one cut short meanwhile ends the
// run with 39 at the piece that meets the cut, as the read of the text
// whole does.
TEST_F(StatementPieces, AFileCutShortBetweenPiecesEndsTheRun) {
  writeFile(dir.file("7.unf"), loadText("7 1 0 0\n"));
  ChildResult result = runInChild([&] {
    openChannel(2, dir.file("7.unf"), "OLD");
    ASSERT_TRUE(cutFileHeldByAChannel(dir.file("7.unf"), 150));
    int32_t header[4] = {};
    std::vector<float> loads(kLoads);
    freeFormReadInPieces(2, {items(header, 4), items(loads.data(), kLoads)}, 60);
  });
  expectReport(result, 39, "error during read, unit 2, file " + dir.file("7.unf"),
               "the file was cut short while it was being read");
}

}  // namespace
}  // namespace vardo::testing

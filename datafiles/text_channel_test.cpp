/*
 * Drives text channels through real files in a scratch directory: a test writes a file, opens it
 * on a channel, reads with remainingText and advanceText or writes with writeText, then compares
 * the bytes. Written text reaches the named file at closeChannel, so contents are compared after
 * it. Cases that end the run go through runInChild, and the test checks the report that comes
 * back.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tests/support/channel_testing.h"
#include "tests/support/file_handles.h"
#include "datafiles/channel_numbers.h"

namespace vardo::testing {
namespace {

class TextChannel : public ChannelTest {};

TEST_F(TextChannel, UnreadTextIsAViewFromThePosition) {
  writeFile(dir.file("TEMP.DAT"), "3 more\r\nnext\r\n");
  writeFile(dir.file("empty"), "");
  openChannel(2, dir.file("TEMP.DAT"), "OLD");
  EXPECT_EQ(remainingText(2), "3 more\r\nnext\r\n");
  // The position counts bytes, line ends included: "3 more" is 6 and its CR LF 2, so 8 lands on
  // "next".
  advanceText(2, 8);
  EXPECT_EQ(remainingText(2), "next\r\n");
  advanceText(2, 6);
  EXPECT_EQ(remainingText(2), "");
  openChannel(3, dir.file("empty"), "OLD");
  // With a size of 0 nothing is allocated or read, and the view comes from the empty readText.
  EXPECT_EQ(remainingText(3), "");
}

TEST_F(TextChannel, WrittenLinesReplaceTheRestOfTheFile) {
  writeFile(dir.file("COMNEL.DAT"), "title\r\nold line 2\r\nold line 3\r\n");
  openChannel(2, dir.file("COMNEL.DAT"), "OLD");
  advanceText(2, 7);  // past the first line
  writeText(2, "new 2\r\n");
  // Two old lines still lie beyond the position, but the first write makes them unreadable.
  EXPECT_EQ(remainingText(2), "");
  writeText(2, "new 3\r\n");
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), "title\r\nold line 2\r\nold line 3\r\n")
      << "nothing is in place before the close";
  closeChannel(2);
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), "title\r\nnew 2\r\nnew 3\r\n");
}

TEST_F(TextChannel, TextBeyondTheBufferArrivesWhole) {
  writeFile(dir.file("big.txt"), "old");
  std::string line(999, 'x');
  line += "\r\n";
  openChannel(2, dir.file("big.txt"), "OLD");
  std::string expected;
  for (int i = 0; i < 3000; ++i) {  // three megabytes, in lines of 1,001 bytes
    // No advanceText came before, so the position is 0 and none of "old" is kept.
    writeText(2, line);
    expected += line;
  }
  closeChannel(2);
  EXPECT_EQ(readFile(dir.file("big.txt")), expected);
}

TEST_F(TextChannel, PipeIsReadToItsEnd) {
#ifdef _WIN32
  VARDO_POSIX_ONLY("a named pipe in the file system (mkfifo)");
#else
  ASSERT_EQ(mkfifo(dir.file("COMNEL.DAT").c_str(), 0600), 0);
  // Opening a pipe for writing blocks until a reader opens it, which here happens inside
  // remainingText; on one thread the test would hang.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the read waits for it
    writeFile(dir.file("COMNEL.DAT"), "from the pipe\r\n");
  });
  openChannel(2, dir.file("COMNEL.DAT"), "OLD");
  EXPECT_EQ(remainingText(2), "from the pipe\r\n");
  writer.join();
#endif
}

// The text is read at first use, to the size the file had at its open: a
// file cut shorter meanwhile ends the run with 39.
TEST_F(TextChannel, AFileCutShortBeforeItsFirstUseEndsTheRun) {
  writeFile(dir.file("7.unf"), "1 0 0 0\r\n" + std::string(20'000, '5') + "\r\n");
  ChildResult result = runInChild([&] {
    openChannel(2, dir.file("7.unf"), "OLD");
    // Leaves just the first line, 7 characters and CR LF, while the channel still expects 20,011
    // bytes.
    ASSERT_TRUE(cutFileHeldByAChannel(dir.file("7.unf"), 9));
    remainingText(2);
  });
  expectReport(result, 39, "error during read, unit 2, file " + dir.file("7.unf"),
               "the file was cut short while it was being read");
  // A refused read carries a system error, so the report ends with that error's text instead of
  // the cut-short message.
  failSystemCallForTesting(SystemCall::read, 1, platform::ErrorKind::ioError);
  result = runInChild([&] {
    openChannel(2, dir.file("7.unf"), "OLD");
    remainingText(2);
  });
  expectReport(result, 39, "error during read, unit 2, file " + dir.file("7.unf"),
               platform::systemErrorText(platform::systemError(platform::ErrorKind::ioError)));
}

TEST_F(TextChannel, ConsoleLinesGoToTheStandardOutput) {
  // The console needs no openChannel: writeText handles kConsole before it looks up a channel.
  ChildResult result = runInChild([] { writeText(kConsole, " BMAX =  1.0\r\n"); });
  EXPECT_EQ(result.out, " BMAX =  1.0\r\n");
  ChildResult refused = runInChild([] {
    close(1);
    writeText(kConsole, "lost\r\n");
  });
  expectReport(refused, 38, "error during write, unit -1, file stdout", platform::systemErrorText(platform::systemError(platform::ErrorKind::badHandle)));
}

}  // namespace
}  // namespace vardo::testing

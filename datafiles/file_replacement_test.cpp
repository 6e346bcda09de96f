#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/channel_testing.h"
#include "tests/support/file_handles.h"
#include "textio/failure.h"

namespace vardo::testing {
namespace {

using platform::ErrorKind;

// The system's own text for an error of the kind.
std::string textOf(ErrorKind kind) { return platform::systemErrorText(platform::systemError(kind)); }

// Holds the calling thread for good (inside a hooked call).
[[noreturn]] void holdForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

class FileReplacement : public ChannelTest {
 protected:
  std::string old = std::string(1000, 'o');
  std::vector<double> rhs = std::vector<double>(50'000, 1.5);

  // Writes two records of 400,000 bytes to b.UNF and closes it.
  void rewrite() {
    openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
    RecordSource values[] = {source(rhs.data(), static_cast<int64_t>(rhs.size()))};
    writeSequentialRecord(2, values);
    writeSequentialRecord(2, values);
    closeChannel(2);
  }
  std::string rewritten() {
    std::string one = record(std::string(reinterpret_cast<const char*>(rhs.data()), rhs.size() * 8));
    return one + one;
  }
};

struct RefusalCase {
  SystemCall call;
  int64_t nth;  // counted from just after the open
  ErrorKind error;
};

TEST_F(FileReplacement, RefusedWriteLeavesTheOldFileWholeAndNoNewFile) {
  const RefusalCase cases[] = {
      {SystemCall::open, 1, ErrorKind::diskFull},    // no room for a new file in the directory
      {SystemCall::directory, 1, ErrorKind::tooManyOpenFiles},
      {SystemCall::linkInfo, 1, ErrorKind::ioError},
      {SystemCall::write, 1, ErrorKind::diskFull},
      {SystemCall::write, 2, ErrorKind::diskFull},   // the second record
      {SystemCall::flushToDisk, 1, ErrorKind::ioError},
      {SystemCall::replace, 1, ErrorKind::crossDevice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.call)) + "/" + std::to_string(c.nth));
    writeFile(dir.file("b.UNF"), old);
    ChildResult result = runInChild([&] {
      setSystemCallHookForTesting([&, opens = 0](SystemCall call) mutable {
        // Armed once the channel is open: the first open is the file's own.
        if (call == SystemCall::open && ++opens == 1) failSystemCallForTesting(c.call, c.nth, c.error);
        return platform::SystemError{};
      });
      rewrite();
    });
    expectReport(result, 38, "error during write, unit 2, file " + dir.file("b.UNF"),
                 textOf(c.error));
    EXPECT_EQ(readFile(dir.file("b.UNF")), old);
    EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"b.UNF"});
  }
}

TEST_F(FileReplacement, RefusedTextFlushAtCloseLeavesTheOldFileWhole) {
  writeFile(dir.file("COMNEL.DAT"), "old text\r\n");
  ChildResult result = runInChild([&] {
    openChannel(2, dir.file("COMNEL.DAT"), "OLD");
    writeText(2, "new text\r\n");  // held in the buffer until the close
    failSystemCallForTesting(SystemCall::write, 1, platform::ErrorKind::diskFull);
    closeChannel(2);
  });
  expectReport(result, 38, "error during write, unit 2, file " + dir.file("COMNEL.DAT"),
               textOf(ErrorKind::diskFull));
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), "old text\r\n");
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"COMNEL.DAT"});
}

TEST_F(FileReplacement, RewriteKeepsPermissionsOwnerAndSymbolicLinks) {
  VARDO_POSIX_ONLY("mode bits, owners and symbolic links are POSIX; Windows: WindowsRun.WholeReplacementKeepsAttributes...");
#ifndef _WIN32
  mkdir(dir.file("real").c_str(), 0755);
  writeFile(dir.file("real/b.UNF"), old);
  chmod(dir.file("real/b.UNF").c_str(), 0640);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir.file("real/b.UNF").c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(symlink("real/b.UNF", dir.file("b.UNF").c_str()), 0);
  const FileId before = fileId(dir.file("real/b.UNF"));
  rewrite();
  EXPECT_NE(fileId(dir.file("real/b.UNF")), before) << "replaced whole";
  struct stat link {}, file {};
  ASSERT_EQ(lstat(dir.file("b.UNF").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
  ASSERT_EQ(stat(dir.file("real/b.UNF").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(file.st_uid, 65534u);
  }
  EXPECT_EQ(readFile(dir.file("real/b.UNF")), rewritten());
  EXPECT_EQ(directoryEntries(dir.file("real")), std::vector<std::string>{"b.UNF"});
#endif
}

// Once the new file has taken the target's place, the contents are there:
// a directory that cannot be opened or synced afterwards is no failure.
TEST_F(FileReplacement, DirectorySyncRefusedAfterTheRenameIsNoFailure) {
  VARDO_POSIX_ONLY("Windows journals a directory's entries itself and has no call that syncs a directory");
  const RefusalCase cases[] = {
      {SystemCall::flushToDisk, 2, ErrorKind::invalidArgument},     // the first fsync is the new file's
      {SystemCall::directory, 2, ErrorKind::accessDenied}, // the first opens the directory for naming
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.call)) + "/" + std::to_string(c.nth));
    writeFile(dir.file("b.UNF"), old);
    const FileId before = fileId(dir.file("b.UNF"));
    ChildResult result = runInChild([&] {
      setSystemCallHookForTesting([&, opens = 0](SystemCall call) mutable {
        if (call == SystemCall::open && ++opens == 1) failSystemCallForTesting(c.call, c.nth, c.error);
        return platform::SystemError{};
      });
      rewrite();
      std::_Exit(systemCallCountForTesting(c.call) >= c.nth ? 0 : 3);  // the refusal was met
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(fileId(dir.file("b.UNF")), before) << "replaced whole";
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir.file("b.UNF")), rewritten());
    EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"b.UNF"});
  }
}

// Where the file cannot be replaced whole without losing something about
// it, the new contents are written into the file itself: it stays the same
// file (same inode, so every other name of it sees them), is cut after the
// new contents, and no new file is left beside it.
TEST_F(FileReplacement, FileThatCannotBeReplacedWholeIsRewrittenInPlace) {
  struct InPlaceCase {
    const char* why;
    SystemCall call;  // refused once after the open; any: none
    ErrorKind error;
    bool secondName;
  };
  const InPlaceCase cases[] = {
      {"a second hard link", SystemCall::any, ErrorKind::none, true},
      {"the directory takes no new file", SystemCall::open, ErrorKind::accessDenied, false},
      {"the owner cannot be given", SystemCall::setOwner, ErrorKind::notPermitted, false},
      {"the mode cannot be given", SystemCall::setPermissions, ErrorKind::notPermitted, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
#ifdef _WIN32
    if (c.call == SystemCall::setOwner) continue;  // a replacement there gives no owner
#endif
    std::string longOld(2'000'000, 'o');  // longer than the new contents
    writeFile(dir.file("b.UNF"), longOld);
    std::remove(dir.file("other").c_str());
    if (c.secondName) {
      ASSERT_TRUE(addSecondName(dir.file("b.UNF"), dir.file("other")));
    }
    const FileId before = fileId(dir.file("b.UNF"));
    ASSERT_NE(before, FileId{});
    ChildResult result = runInChild([&] {
      setSystemCallHookForTesting([&, opens = 0](SystemCall call) mutable {
        if (call == SystemCall::open && ++opens == 1 && c.call != SystemCall::any) {
          failSystemCallForTesting(c.call, 1, c.error);
        }
        return platform::SystemError{};
      });
      rewrite();
      std::_Exit(systemCallCountForTesting(SystemCall::flushToDisk) == 1 ? 0 : 4);  // synced
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(fileId(dir.file("b.UNF")), before);
    EXPECT_EQ(readFile(dir.file("b.UNF")), rewritten());
    if (c.secondName) {
      EXPECT_EQ(readFile(dir.file("other")), rewritten());
    }
    EXPECT_EQ(directoryEntries(dir.path).size(), c.secondName ? 2u : 1u);
  }
  std::remove(dir.file("other").c_str());
}

// An extended attribute that cannot be read from the old file, or given to
// the new one, would be lost by a replacement: the file is written in place
// and keeps it.
TEST_F(FileReplacement, FileWhoseAttributesCannotBeCopiedIsRewrittenInPlace) {
  VARDO_POSIX_ONLY("user extended attributes; Windows copies none of its own");
#ifndef _WIN32
  struct AttributeCase {
    const char* why;
    int64_t nth;  // attribute calls after the open: 1 lists the old file's, 2 reads one
    bool andLater;
  };
  const AttributeCase cases[] = {
      {"the old file's cannot be listed", 1, false},
      {"the old file's cannot be read", 2, false},
      {"the new file's cannot be given", 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    writeFile(dir.file("b.UNF"), old);
    if (setxattr(dir.file("b.UNF").c_str(), "user.origin", "kept", 4, 0) != 0) {
      GTEST_SKIP() << "the file system takes no user extended attributes";
    }
    struct stat before {};
    ASSERT_EQ(stat(dir.file("b.UNF").c_str(), &before), 0);
    ChildResult result = runInChild([&] {
      setSystemCallHookForTesting([&, opens = 0](SystemCall call) mutable {
        if (call == SystemCall::open && ++opens == 1) {
          failSystemCallForTesting(SystemCall::attributes, c.nth, platform::ErrorKind::notPermitted, c.andLater);
        }
        return platform::SystemError{};
      });
      rewrite();
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    struct stat after {};
    ASSERT_EQ(stat(dir.file("b.UNF").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(dir.file("b.UNF")), rewritten());
    char value[16] = {};
    EXPECT_EQ(getxattr(dir.file("b.UNF").c_str(), "user.origin", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
    EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"b.UNF"});
  }
#endif
}

// A refused write in place is reported like any other (38); the file then
// holds what was written before the refusal.
TEST_F(FileReplacement, RefusedWriteInPlaceIsReported) {
  writeFile(dir.file("b.UNF"), old);
  // The child, which runs this again, finds the second name made.
  EXPECT_TRUE(fileExists(dir.file("other")) || addSecondName(dir.file("b.UNF"), dir.file("other")));
  ChildResult result = runInChild([&] {
    setSystemCallHookForTesting([&, opens = 0](SystemCall call) mutable {
      if (call == SystemCall::open && ++opens == 1) failSystemCallForTesting(SystemCall::write, 2, platform::ErrorKind::diskFull);
      return platform::SystemError{};
    });
    rewrite();
  });
  expectReport(result, 38, "error during write, unit 2, file " + dir.file("b.UNF"), textOf(ErrorKind::diskFull));
  EXPECT_EQ(readFile(dir.file("b.UNF")), rewritten().substr(0, rewritten().size() / 2));
}

TEST_F(FileReplacement, FailureReportDiscardsEveryNewContents) {
  writeFile(dir.file("b.UNF"), old);
  writeFile(dir.file("COMNEL.DAT"), "old text\r\n");
  ChildResult result = runInChild([&] {
    openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
    openChannel(3, dir.file("COMNEL.DAT"), "OLD");
    RecordSource values[] = {source(rhs.data(), 10)};
    writeSequentialRecord(2, values);
    writeText(3, "new text\r\n");
    failRun(kInsufficientMemory);
  });
  EXPECT_EQ(result.exitCode, 41);
  EXPECT_EQ(readFile(dir.file("b.UNF")), old);
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), "old text\r\n");
  EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"COMNEL.DAT", "b.UNF"}));
}

TEST_F(FileReplacement, NormalEndPutsNewContentsInPlace) {
  writeFile(dir.file("COMNEL.DAT"), "old text\r\n");
  const FileId before = fileId(dir.file("COMNEL.DAT"));
  ChildResult result = runInChild([&] {
    openChannel(3, dir.file("COMNEL.DAT"), "OLD");
    writeText(3, "new text\r\n");
    endRun();
  });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(fileId(dir.file("COMNEL.DAT")), before) << "replaced whole";
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), "new text\r\n");
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"COMNEL.DAT"});
}

// A console event arrives while the main thread is inside a write on one
// channel: every new file is removed, so every file keeps its old contents,
// and no channel's state is touched under the main thread's feet.
TEST_F(FileReplacement, ConsoleEventDuringAWriteRemovesEveryNewFileAndTouchesNoChannel) {
  writeFile(dir.file("b.UNF"), old);
  writeFile(dir.file("COMNEL.DAT"), "old text\r\n");
  ChildResult result = runInChild([&] {
    openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
    openChannel(3, dir.file("COMNEL.DAT"), "OLD");
    RecordSource values[] = {source(rhs.data(), 10)};
    writeSequentialRecord(2, values);
    writeText(3, "new text\r\n");
    std::atomic<bool> held{false};
    std::thread::id mainThread = std::this_thread::get_id();
    setSystemCallHookForTesting([&](SystemCall call) {
      if (call == SystemCall::write && std::this_thread::get_id() == mainThread) {
        held = true;
        holdForever();
      }
      return platform::SystemError{};
    });
    std::thread event([&] {
      while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      closeChannelsForEnd(ClosingReason::consoleEvent);
      bool untouched = channelTable.channels[2].open && platform::isOpen(channelTable.channels[2].file) &&
                       platform::isOpen(channelTable.channels[2].newFile) && channelTable.channels[3].open;
      std::_Exit(untouched ? 5 : 6);
    });
    writeSequentialRecord(2, values);
  });
  EXPECT_EQ(result.exitCode, 5) << result.err;
  EXPECT_EQ(readFile(dir.file("b.UNF")), old);
  EXPECT_EQ(readFile(dir.file("COMNEL.DAT")), "old text\r\n");
  EXPECT_EQ(directoryEntries(dir.path), (std::vector<std::string>{"COMNEL.DAT", "b.UNF"}));
}

// A console event arrives just as the main thread has named its new file
// and is about to create it: the event waits until the file exists under
// its name, removes it, and nothing is left behind.
TEST_F(FileReplacement, ConsoleEventWhileANewFileIsBeingCreatedLeavesNothingBehind) {
  writeFile(dir.file("b.UNF"), old);
  ChildResult result = runInChild([&] {
    openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
    std::atomic<bool> naming{false};
    std::thread::id mainThread = std::this_thread::get_id();
    setSystemCallHookForTesting([&](SystemCall call) {
      if (call == SystemCall::open && std::this_thread::get_id() == mainThread && !naming) {
        naming = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      return platform::SystemError{};
    });
    std::thread event([&] {
      while (!naming) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      closeChannelsForEnd(ClosingReason::consoleEvent);
      // However late the process then ends, no new file may appear.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      std::_Exit(5);
    });
    RecordSource values[] = {source(rhs.data(), 10)};
    writeSequentialRecord(2, values);
    holdForever();
  });
  EXPECT_EQ(result.exitCode, 5) << result.err;
  EXPECT_EQ(readFile(dir.file("b.UNF")), old);
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"b.UNF"});
}

TEST_F(FileReplacement, FileSizeLimitMidRecordEndsWith38AndKeepsTheOldFile) {
  VARDO_POSIX_ONLY("a file size limit (RLIMIT_FSIZE); the seam's refusals stand for it in RefusedWrite...");
#ifndef _WIN32
  writeFile(dir.file("b.UNF"), old);
  ChildResult result = runInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100'000, 100'000};
    setrlimit(RLIMIT_FSIZE, &limit);
    rewrite();
  });
  expectReport(result, 38, "error during write, unit 2, file " + dir.file("b.UNF"),
               std::strerror(EFBIG));
  EXPECT_EQ(readFile(dir.file("b.UNF")), old);
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{"b.UNF"});
#endif
}

// The child fills its new file from a thread and is killed outright (no
// cleanup of any kind runs) once that file is there.
TEST_F(FileReplacement, KillWhileWritingLeavesTheOldFileWhole) {
  writeFile(dir.file("b.UNF"), old);
  ChildResult result = runInChild([&] {
    std::thread writer([&] {
      std::vector<double> big(32 << 20, 2.0);  // 256 MiB in one record
      openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
      RecordSource values[] = {source(big.data(), static_cast<int64_t>(big.size()))};
      for (;;) writeSequentialRecord(2, values);
    });
    for (int i = 0; i < 2000 && directoryEntries(dir.path).size() < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    killThisProcess();
  });
#ifdef _WIN32
  EXPECT_EQ(result.exitStatus, kKilledStatus);
#else
  EXPECT_EQ(result.termSignal, SIGKILL);
#endif
  EXPECT_EQ(readFile(dir.file("b.UNF")), old);
}

}  // namespace
}  // namespace vardo::testing

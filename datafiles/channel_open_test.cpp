/*
 * Drives openChannel through its refusals, name trimming and file locking, and checks what reaches
 * the user: the failure number, the message with unit and full path, and the system's own text
 * where one is due. A failed open ends the process, so such opens run in a child and the parent
 * compares its exit code, output and report. Refusals that are hard to produce with real files are
 * injected through the system-call seam. The second half opens a file that refuses write access,
 * reads it, then attempts a write.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/channel_testing.h"
#include "tests/support/file_handles.h"
#include "tests/support/test_child.h"

namespace vardo::testing {
namespace {

class ChannelOpen : public ChannelTest {};

// A refusal of an open by its system's own code.
#ifdef _WIN32
platform::SystemError code(int, DWORD windows) { return {static_cast<int64_t>(windows)}; }
#define VARDO_CODE(posix, windows) code(0, windows)
#else
// The macro drops the argument of the other system before the compiler sees it, so a row can name
// ERROR_IO_DEVICE on POSIX, where no such constant exists.
#define VARDO_CODE(posix, windows) platform::SystemError{posix}
#endif

// An error that is not set gives an empty text, which stands for a report without a system line.
std::string systemText(platform::SystemError error) { return error ? platform::systemErrorText(error) : ""; }

// One row is one open in a child of its own, together with the report it must end in.
struct OpenFailureCase {
  const char* label;
  std::string name;        // relative to the scratch directory
  int32_t recordLength;    // > 0 or 0: sequential binary; else direct
  SystemCall failingCall;  // armed on every open when not `any`
  platform::SystemError error;
  int number;
  const char* message;     // with the full path filled in after ", file "
  platform::SystemError shown;  // whose text the system line gives; none: no such line
};

// The order of checks matters here: "missing.unf" with record length 0 must give 37, not 29,
// because openChannel rejects a length below 1 before it asks the system for the file.
TEST_F(ChannelOpen, RefusalsMapToTheirNumbers) {
  // Serves both as a file that opens normally until a refusal is armed and as the parent in "file
  // as directory", where a path leads through something that is no directory.
  writeFile(dir.file("plain"), "x");
  std::filesystem::create_directory(std::filesystem::u8path(dir.file("folder")));
  const platform::SystemError none{};
  const platform::SystemError ioError = VARDO_CODE(EIO, ERROR_IO_DEVICE);
  const OpenFailureCase cases[] = {
      {"missing file", "nei.unf", 1, SystemCall::any, none, 29, "file not found", none},
      {"missing directory", std::string("nodir") + kPathSeparator + "nei.unf", 1, SystemCall::any, none, 29, "file not found", none},
      {"file as directory", std::string("plain") + kPathSeparator + "nei.unf", 1, SystemCall::any, none, 29, "file not found", none},
      {"a directory", "folder", 1, SystemCall::any, none, 30, "open failure",
       platform::systemError(platform::ErrorKind::isDirectory)},
      {"overlong name", std::string(300, 'n'), 1, SystemCall::any, none, 43, "file name specification error", none},
      {"refused even for reading", "plain", 1, SystemCall::open, VARDO_CODE(EACCES, ERROR_ACCESS_DENIED), 9,
       "permission to access file denied", none},
      {"no such device", "plain", 1, SystemCall::open, VARDO_CODE(ENXIO, ERROR_INVALID_DRIVE), 42,
       "no such device", none},
      {"no such device (another code)", "plain", 1, SystemCall::open, VARDO_CODE(ENODEV, ERROR_BAD_UNIT), 42,
       "no such device", none},
      {"invalid name", "plain", 1, SystemCall::open, VARDO_CODE(EINVAL, ERROR_INVALID_NAME), 43,
       "file name specification error", none},
      {"too many open files", "plain", 1, SystemCall::open, VARDO_CODE(EMFILE, ERROR_TOO_MANY_OPEN_FILES), 30,
       "open failure", none},
      {"system-wide limit", "plain", 1, SystemCall::open, VARDO_CODE(ENFILE, ERROR_TOO_MANY_OPEN_FILES), 30,
       "open failure", none},
      {"other refusal", "plain", 1, SystemCall::open, ioError, 30, "open failure", ioError},
      {"record length 0, before the file is touched", "missing.unf", 0, SystemCall::any, none, 37,
       "inconsistent record length", none},
      {"record length -7", "plain", -7, SystemCall::any, none, 37, "inconsistent record length", none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ChildResult result = runInChild([&] {
      // The refusal has to hold for every open, not just the first: a file that refuses write
      // access is tried for reading too, and number 9 is due only when that fails as well.
      if (c.failingCall != SystemCall::any) failSystemCallForTesting(c.failingCall, 1, c.error, true);
      // A positive length selects sequential binary, which ignores its value. The rows with 0 and
      // -7 become direct binary, the only organization whose length is checked.
      Organization organization =
          c.recordLength > 0 ? Organization::sequentialBinary : Organization::directBinary;
      openChannel(2, dir.file(c.name), "OLD", organization, c.recordLength);
    });
    // A directory's refusal is told in the program's own words on every system.
    const bool directory = platform::errorKind(c.shown) == platform::ErrorKind::isDirectory;
    expectReport(result, c.number, std::string(c.message) + ", unit 2, file " + dir.file(c.name),
                 directory ? "Is a directory" : systemText(c.shown));
  }
}

TEST_F(ChannelOpen, NameIsTrimmedAndResolvedAgainstTheCurrentDirectory) {
  writeFile(dir.file("7.unf"), "1 0 0 0\r\n");
  struct NameCase {
    std::string given;
    std::string status;
  };
  // The third name needs its explicit length of 7, five characters and two zero bytes, since a
  // plain literal would end at the first zero. The statuses "old" and "Old  " pass because letter
  // case and trailing blanks do not count.
  const NameCase cases[] = {
      {"7.unf ", "OLD"}, {"   7.unf", "old"}, {std::string("7.unf\0\0", 7), "Old  "},
      {dir.file("7.unf"), "OLD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    ChildResult result = runInChild([&] {
      // Changed in the child only, so the parent's working directory stays as it was for later
      // tests.
      std::filesystem::current_path(std::filesystem::u8path(dir.path));
      openChannel(2, c.given, c.status);
      // Prints just 7 bytes, "1 0 0 0", which leaves out the CR LF; the precision also bounds the
      // read, as a string_view need not end in a zero byte.
      std::printf("%s|%.*s", channelFileName(2).c_str(), 7, remainingText(2).data());
      std::fflush(stdout);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, dir.file("7.unf") + "|1 0 0 0");
  }
}

// Four blanks trim to an empty name, which passes openChannel's own checks and is refused by the
// system as not found. The full path is then the directory with a bare separator at its end.
TEST_F(ChannelOpen, EmptyNameIsHandedToTheSystemAsItIs) {
  ChildResult result = runInChild([&] {
    std::filesystem::current_path(std::filesystem::u8path(dir.path));
    openChannel(3, "    ", "OLD");
  });
  expectReport(result, 29, "file not found, unit 3, file " + dir.path + kPathSeparator);
}

// The exit code alone would not show a file created and then left behind, hence the look at the
// directory.
TEST_F(ChannelOpen, OldNeverCreatesAFile) {
  ChildResult result = runInChild([&] { openChannel(2, dir.file("b.UNF"), "old"); });
  EXPECT_EQ(result.exitCode, 29);
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{});
}

TEST_F(ChannelOpen, OtherProcessesMayReadButNotWrite) {
  VARDO_POSIX_ONLY("advisory flock locks; Windows shares by mode: WindowsRun.ASecondRunWhileTheFirstHoldsTheDirectoryGets30 and ...HeldWithoutSharing...");
#ifndef _WIN32
  writeFile(dir.file("el.unf"), std::string(64, 'e'));
  openChannel(2, dir.file("el.unf"), "OLD", Organization::directBinary, 16);
  // flock locks belong to the open file description, so a second open in this same process
  // competes with the channel's lock as another process would.
  int other = open(dir.file("el.unf").c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  // LOCK_NB makes a conflict return at once instead of blocking the test. Exclusive refused and
  // shared granted together show that the channel holds a shared lock.
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1) << "a writer's lock must be refused";
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), 0) << "a reader's lock must be granted";
  close(other);
  closeChannel(2);
  closeChannel(2);  // closing a closed channel does nothing
  EXPECT_FALSE(channelIsOpen(2));
#endif
}

TEST_F(ChannelOpen, FileBeingWrittenElsewhereCannotBeOpened) {
  writeFile(dir.file("b.UNF"), "old");
  // Refused in the child, which runs this again while the parent holds it.
  intptr_t writer = holdForWriting(dir.file("b.UNF"));
  // The child may fail to get a hold of its own while the parent has one, so 0 is accepted there.
  EXPECT_TRUE(writer != 0 || isTestChild());
  ChildResult result = runInChild([&] {
    releaseHold(writer);  // the parent's hold stays
    openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
  });
  // Released only after the child has ended, so the file is held throughout its attempt to open
  // it.
  releaseHold(writer);
  expectReport(result, 30, "open failure, unit 2, file " + dir.file("b.UNF"),
               platform::systemErrorText(platform::systemError(heldFileRefusal())));
}

}  // namespace
}  // namespace vardo::testing

// Both systems: where the system refuses write access, the channel opens
// for reading, reads, and refuses the first write with 47. The refusal comes
// through the system-call seam, which binds root as well; a file made
// read-only is tried where this machine can make one.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/channel_testing.h"

namespace vardo::testing {
namespace {

class ChannelReadOnly : public ChannelTest {};

TEST_F(ChannelReadOnly, AFileRefusingWriteAccessOpensButRefusesTheFirstWrite) {
  for (bool throughTheSeam : {true, false}) {
    SCOPED_TRACE(throughTheSeam ? "write access refused by the system" : "a read-only file");
    // A fresh directory for each pass keeps the first pass's file out of the second and lets the
    // listing below expect exactly one name.
    ScratchDir here;
    const std::string name = here.file("b.UNF");
    const std::string old = record(raw(int32_t{5}));
    if (!fileExists(name)) writeFile(name, old);  // the child finds it made read-only
    if (!throughTheSeam && !makeReadOnly(name)) continue;  // no means here; the seam case stands
    ChildResult result = runInChild([&] {
      // Only the first open is refused, so the following attempt, for reading, succeeds and the
      // channel becomes read-only.
      if (throughTheSeam) failSystemCallForTesting(SystemCall::open, 1, platform::ErrorKind::accessDenied);
      openChannel(2, name, "OLD", Organization::sequentialBinary);
      int32_t value = 0;
      RecordTarget targets[] = {target(&value, 1)};
      readSequentialRecord(2, targets);
      std::printf("%d", value);
      // Flushed before the write that ends the process, so that the 5 reaches the parent however
      // the failing run exits.
      std::fflush(stdout);
      double rhs = 1.0;
      RecordSource values[] = {source(&rhs, 1)};
      writeSequentialRecord(2, values);
    });
    EXPECT_EQ(result.out, "5");
    expectReport(result, 47, "write to READONLY file, unit 2, file " + name);
    // The first write to a regular file would cut it at the position, so unchanged bytes show that
    // the refusal came before anything was touched.
    EXPECT_EQ(readFile(name), old);
    EXPECT_EQ(directoryEntries(here.path), std::vector<std::string>{"b.UNF"});
  }
}

}  // namespace
}  // namespace vardo::testing

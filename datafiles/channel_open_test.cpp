#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/channel_testing.h"

namespace vardo::testing {
namespace {

class ChannelOpen : public ChannelTest {};

struct OpenFailureCase {
  const char* label;
  std::string name;        // relative to the scratch directory
  int32_t recordLength;    // > 0 or 0: sequential binary; else direct
  SystemCall failingCall;  // armed on every open when not `any`
  int error;
  int number;
  const char* message;     // with the full path filled in after ", file "
  const char* systemText;  // "" when no system line is expected
};

TEST_F(ChannelOpen, RefusalsMapToTheirNumbers) {
  writeFile(dir.file("plain"), "x");
  mkdir(dir.file("folder").c_str(), 0755);
  const OpenFailureCase cases[] = {
      {"missing file", "nei.unf", 1, SystemCall::any, 0, 29, "file not found", ""},
      {"missing directory", "nodir/nei.unf", 1, SystemCall::any, 0, 29, "file not found", ""},
      {"file as directory", "plain/nei.unf", 1, SystemCall::any, 0, 29, "file not found", ""},
      {"a directory", "folder", 1, SystemCall::any, 0, 30, "open failure", "Is a directory"},
      {"overlong name", std::string(300, 'n'), 1, SystemCall::any, 0, 43,
       "file name specification error", ""},
      {"refused even for reading", "plain", 1, SystemCall::open, EACCES, 9,
       "permission to access file denied", ""},
      {"no such device", "plain", 1, SystemCall::open, ENXIO, 42, "no such device", ""},
      {"no such device (ENODEV)", "plain", 1, SystemCall::open, ENODEV, 42, "no such device", ""},
      {"invalid name", "plain", 1, SystemCall::open, EINVAL, 43, "file name specification error", ""},
      {"too many open files", "plain", 1, SystemCall::open, EMFILE, 30, "open failure", ""},
      {"system-wide limit", "plain", 1, SystemCall::open, ENFILE, 30, "open failure", ""},
      {"other refusal", "plain", 1, SystemCall::open, EIO, 30, "open failure",
       "Input/output error"},
      {"record length 0, before the file is touched", "missing.unf", 0, SystemCall::any, 0, 37,
       "inconsistent record length", ""},
      {"record length -7", "plain", -7, SystemCall::any, 0, 37, "inconsistent record length", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ChildResult result = runInChild([&] {
      if (c.failingCall != SystemCall::any) failSystemCallForTesting(c.failingCall, 1, platform::SystemError{c.error}, true);
      Organization organization =
          c.recordLength > 0 ? Organization::sequentialBinary : Organization::directBinary;
      openChannel(2, dir.file(c.name), "OLD", organization, c.recordLength);
    });
    expectReport(result, c.number,
                 std::string(c.message) + ", unit 2, file " + dir.file(c.name), c.systemText);
  }
}

TEST_F(ChannelOpen, NameIsTrimmedAndResolvedAgainstTheCurrentDirectory) {
  writeFile(dir.file("7.unf"), "1 0 0 0\r\n");
  struct NameCase {
    std::string given;
    std::string status;
  };
  const NameCase cases[] = {
      {"7.unf ", "OLD"}, {"   7.unf", "old"}, {std::string("7.unf\0\0", 7), "Old  "},
      {dir.file("7.unf"), "OLD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    ChildResult result = runInChild([&] {
      if (chdir(dir.path.c_str()) != 0) std::_Exit(99);
      openChannel(2, c.given, c.status);
      std::printf("%s|%.*s", channelFileName(2).c_str(), 7, remainingText(2).data());
      std::fflush(stdout);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, dir.file("7.unf") + "|1 0 0 0");
  }
}

TEST_F(ChannelOpen, EmptyNameIsHandedToTheSystemAsItIs) {
  ChildResult result = runInChild([&] {
    if (chdir(dir.path.c_str()) != 0) std::_Exit(99);
    openChannel(3, "    ", "OLD");
  });
  expectReport(result, 29, "file not found, unit 3, file " + dir.path + "/");
}

TEST_F(ChannelOpen, OldNeverCreatesAFile) {
  ChildResult result = runInChild([&] { openChannel(2, dir.file("b.UNF"), "old"); });
  EXPECT_EQ(result.exitCode, 29);
  EXPECT_EQ(directoryEntries(dir.path), std::vector<std::string>{});
}

TEST_F(ChannelOpen, OtherProcessesMayReadButNotWrite) {
  writeFile(dir.file("el.unf"), std::string(64, 'e'));
  openChannel(2, dir.file("el.unf"), "OLD", Organization::directBinary, 16);
  int other = open(dir.file("el.unf").c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1) << "a writer's lock must be refused";
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), 0) << "a reader's lock must be granted";
  close(other);
  closeChannel(2);
  closeChannel(2);  // closing a closed channel does nothing
  EXPECT_FALSE(channelIsOpen(2));
}

TEST_F(ChannelOpen, FileBeingWrittenElsewhereCannotBeOpened) {
  writeFile(dir.file("b.UNF"), "old");
  int writer = open(dir.file("b.UNF").c_str(), O_RDWR);
  // Refused in the child, which runs this again while the parent holds it.
  EXPECT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
  ChildResult result = runInChild([&] {
    close(writer);  // the lock stays with the parent's descriptor
    openChannel(2, dir.file("b.UNF"), "OLD", Organization::sequentialBinary);
  });
  close(writer);
  expectReport(result, 30, "open failure, unit 2, file " + dir.file("b.UNF"),
               std::strerror(EWOULDBLOCK));
}

}  // namespace
}  // namespace vardo::testing

#else  // Windows: every test of this file is POSIX only

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

TEST(ChannelOpen, RefusalsMapToTheirNumbers) { VARDO_POSIX_ONLY("runs the channel layer in a forked child: Windows has no fork"); }
TEST(ChannelOpen, NameIsTrimmedAndResolvedAgainstTheCurrentDirectory) { VARDO_POSIX_ONLY("runs the channel layer in a forked child: Windows has no fork"); }
TEST(ChannelOpen, EmptyNameIsHandedToTheSystemAsItIs) { VARDO_POSIX_ONLY("runs the channel layer in a forked child: Windows has no fork"); }
TEST(ChannelOpen, OldNeverCreatesAFile) { VARDO_POSIX_ONLY("runs the channel layer in a forked child: Windows has no fork"); }
TEST(ChannelOpen, OtherProcessesMayReadButNotWrite) { VARDO_POSIX_ONLY("advisory flock locks; Windows shares by mode: WindowsRun.ASecondRunWhileTheFirstHoldsTheDirectoryGets30 and ...HeldWithoutSharing..."); }
TEST(ChannelOpen, FileBeingWrittenElsewhereCannotBeOpened) { VARDO_POSIX_ONLY("runs the channel layer in a forked child: Windows has no fork"); }

#endif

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
    ScratchDir here;
    const std::string name = here.file("b.UNF");
    const std::string old = record(raw(int32_t{5}));
    if (!fileExists(name)) writeFile(name, old);  // the child finds it made read-only
    if (!throughTheSeam && !makeReadOnly(name)) continue;  // no means here; the seam case stands
    ChildResult result = runInChild([&] {
      if (throughTheSeam) failSystemCallForTesting(SystemCall::open, 1, platform::ErrorKind::accessDenied);
      openChannel(2, name, "OLD", Organization::sequentialBinary);
      int32_t value = 0;
      RecordTarget targets[] = {target(&value, 1)};
      readSequentialRecord(2, targets);
      std::printf("%d", value);
      std::fflush(stdout);
      double rhs = 1.0;
      RecordSource values[] = {source(&rhs, 1)};
      writeSequentialRecord(2, values);
    });
    EXPECT_EQ(result.out, "5");
    expectReport(result, 47, "write to READONLY file, unit 2, file " + name);
    EXPECT_EQ(readFile(name), old);
    EXPECT_EQ(directoryEntries(here.path), std::vector<std::string>{"b.UNF"});
  }
}

}  // namespace
}  // namespace vardo::testing

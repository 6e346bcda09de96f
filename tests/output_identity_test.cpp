// The outputs keep what makes them the same files: their owner, group and
// mode, their extended attributes and access list, their other names, and a directory that takes no new file or whose
// full path is too long for the system still has its outputs written.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/file_handles.h"

namespace vardo::testing {
namespace {

Outputs newOutputs() {
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  EXPECT_EQ(runProgram(dir.path).exitCode, 0);
  return outputsIn(dir.path);
}

TEST(OutputIdentity, AnOutputWithASecondNameIsRewrittenUnderBoth) {
  const Outputs fresh = newOutputs();
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  ASSERT_TRUE(addSecondName(dir.file("b.UNF"), dir.file("b.link")));
  const FileId before = fileId(dir.file("b.UNF"));
  ChildResult run = runProgram(dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(outputsIn(dir.path), fresh);
  EXPECT_EQ(fileId(dir.file("b.UNF")), before) << "written into the file itself";
  EXPECT_EQ(readFile(dir.file("b.link")), fresh.rhs);
}

#ifndef _WIN32

constexpr uid_t kOwner = 54321;   // owns the case and its files
constexpr uid_t kRunner = 54322;  // another user in the owner's group

// The example case in a directory that other users can reach, owned by
// kOwner and its group, the files with the given mode.
std::string ownedCase(const ScratchDir& top, mode_t fileMode, mode_t directoryMode) {
  chmod(top.path.c_str(), 0755);
  std::string path = top.file("case");
  mkdir(path.c_str(), 0755);
  copyDirectory(exampleDirectory("plate"), path);
  for (const auto& name : directoryEntries(path)) {
    std::string file = path + "/" + name;
    EXPECT_EQ(chown(file.c_str(), kOwner, kOwner), 0);
    EXPECT_EQ(chmod(file.c_str(), fileMode), 0);
  }
  EXPECT_EQ(chown(path.c_str(), kOwner, kOwner), 0);
  EXPECT_EQ(chmod(path.c_str(), directoryMode), 0);
  return path;
}

TEST(OutputIdentity, ADirectoryThatTakesNoNewFileHasItsOutputsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user (mode bits bind no root)";
  const Outputs fresh = newOutputs();
  ScratchDir top;
  std::string path = ownedCase(top, 0644, 0555);
  const FileId rhsBefore = fileId(path + "/b.UNF");
  ProgramOptions options;
  options.uid = static_cast<int>(kOwner);
  options.gid = static_cast<int>(kOwner);
  ChildResult run = runProgram(path, options);
  chmod(path.c_str(), 0755);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(outputsIn(path), fresh);
  EXPECT_EQ(fileId(path + "/b.UNF"), rhsBefore) << "written into the file itself";
  EXPECT_EQ(directoryEntries(path).size(), 7u);
}

TEST(OutputIdentity, ARunByAnotherUserKeepsTheOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  const Outputs fresh = newOutputs();
  ScratchDir top;
  std::string path = ownedCase(top, 0664, 0775);
  ProgramOptions options;
  options.uid = static_cast<int>(kRunner);
  options.gid = static_cast<int>(kRunner);
  options.groups = {static_cast<gid_t>(kOwner)};  // may write the group's files
  const FileId descriptionBefore = fileId(path + "/COMNEL.DAT");
  const FileId rhsBefore = fileId(path + "/b.UNF");
  ChildResult run = runProgram(path, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(outputsIn(path), fresh);
  // A new file could not be given to the owner by another user: both are
  // written into the files themselves.
  EXPECT_EQ(fileId(path + "/COMNEL.DAT"), descriptionBefore);
  EXPECT_EQ(fileId(path + "/b.UNF"), rhsBefore);
  for (const char* name : {"COMNEL.DAT", "b.UNF"}) {
    struct stat info {};
    ASSERT_EQ(stat((path + "/" + name).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kOwner) << name;
    EXPECT_EQ(info.st_gid, kOwner) << name;
    EXPECT_EQ(info.st_mode & 07777, 0664u) << name;
  }
  EXPECT_EQ(directoryEntries(path).size(), 7u);
}

// An access list as the system stores it in system.posix_acl_access:
// version 2, then (tag, permissions, id) entries in tag order.
std::string accessList(const std::vector<std::array<uint32_t, 3>>& entries) {
  std::string bytes;
  auto put = [&](uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return bytes;
}
constexpr uint32_t kAnyone = 0xFFFFFFFF;  // the id of entries that name no one
// Owner rw, user 65534 r, owning group r, mask r, others nothing: mode 0640.
const std::string kReadableByNobody =
    accessList({{0x01, 6, kAnyone}, {0x02, 4, 65534}, {0x04, 4, kAnyone}, {0x10, 4, kAnyone}, {0x20, 0, kAnyone}});

std::map<std::string, std::string> attributesOf(const std::string& path) {
  std::map<std::string, std::string> attributes;
  char names[4096];
  ssize_t length = listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    ssize_t bytes = getxattr(path.c_str(), names + at, value, sizeof value);
    attributes[names + at] = bytes < 0 ? "(unreadable)" : std::string(value, static_cast<size_t>(bytes));
  }
  return attributes;
}

// Whole replacement keeps the user's extended attributes and the access
// list, which decides who may read the file; a new file that would get an
// access list of its own from the directory's default one loses it again.
TEST(OutputIdentity, ExtendedAttributesAndTheAccessListAreKept) {
  const Outputs fresh = newOutputs();
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  for (const char* name : {"COMNEL.DAT", "b.UNF"}) {
    const std::string file = dir.file(name);
    if (setxattr(file.c_str(), "user.origin", "plate", 5, 0) != 0) {
      GTEST_SKIP() << "the file system takes no user extended attributes: " << std::strerror(errno);
    }
  }
  ASSERT_EQ(setxattr(dir.file("b.UNF").c_str(), "system.posix_acl_access", kReadableByNobody.data(),
                     kReadableByNobody.size(), 0),
            0)
      << std::strerror(errno);
  // New files in the directory would get a list that lets user 65534 read.
  ASSERT_EQ(setxattr(dir.path.c_str(), "system.posix_acl_default", kReadableByNobody.data(),
                     kReadableByNobody.size(), 0),
            0)
      << std::strerror(errno);
  const auto rhsAttributes = attributesOf(dir.file("b.UNF"));
  const auto descriptionAttributes = attributesOf(dir.file("COMNEL.DAT"));
  ASSERT_EQ(descriptionAttributes.count("system.posix_acl_access"), 0u);
  struct stat before {};
  ASSERT_EQ(stat(dir.file("b.UNF").c_str(), &before), 0);
  const FileId descriptionBefore = fileId(dir.file("COMNEL.DAT"));
  const FileId rhsBefore = fileId(dir.file("b.UNF"));

  ChildResult run = runProgram(dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(outputsOf(dir), fresh);
  EXPECT_NE(fileId(dir.file("COMNEL.DAT")), descriptionBefore) << "replaced whole";
  EXPECT_NE(fileId(dir.file("b.UNF")), rhsBefore) << "replaced whole";
  EXPECT_EQ(attributesOf(dir.file("b.UNF")), rhsAttributes);
  EXPECT_EQ(attributesOf(dir.file("COMNEL.DAT")), descriptionAttributes);
  struct stat after {};
  ASSERT_EQ(stat(dir.file("b.UNF").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(directoryEntries(dir.path).size(), 7u);
}

// POSIX has no share modes: a rename is not held up by another process
// that has the old file open. A reader that holds b.UNF through the run
// goes on reading its complete old contents; the name gives the new ones.
TEST(OutputIdentity, AReaderHoldingAnOutputKeepsItsOldContents) {
  const Outputs fresh = newOutputs();
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  const std::string old = readFile(dir.file("b.UNF"));
  int held = open(dir.file("b.UNF").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ChildResult run = runProgram(dir.path);
  std::string seen(old.size() + 16, '\0');
  ssize_t got = pread(held, seen.data(), seen.size(), 0);
  close(held);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(outputsOf(dir), fresh);
  ASSERT_GE(got, 0);
  seen.resize(static_cast<size_t>(got));
  EXPECT_EQ(seen, old);
}

// A chain of directories, each named with 200 characters, reached through
// descriptors only: its full path is longer than PATH_MAX.
struct DeepDirectory {
  static constexpr int kLevels = PATH_MAX / 200 + 2;
  std::string name = std::string(200, 'd');
  int top = -1;
  int deepest = -1;

  explicit DeepDirectory(const std::string& under) {
    top = open(under.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int at = dup(top);
    for (int level = 0; level < kLevels && at >= 0; ++level) {
      mkdirat(at, name.c_str(), 0755);
      int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(at);
      at = next;
    }
    deepest = at;
  }
  ~DeepDirectory() {
    if (deepest >= 0) close(deepest);
    removeTree(top, name);
    close(top);
  }
  void put(const std::string& file, const std::string& bytes) const {
    int fd = openat(deepest, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  FileId id(const std::string& file) const {
    struct stat info {};
    if (fstatat(deepest, file.c_str(), &info, 0) != 0) return {};
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  }
  std::string get(const std::string& file) const {
    std::string bytes;
    int fd = openat(deepest, file.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    if (fd >= 0) close(fd);
    return bytes;
  }
  // Removal by descriptors: no path of the tree fits in PATH_MAX.
  static void removeTree(int parent, const std::string& entry) {
    int fd = openat(parent, entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      DIR* listing = fdopendir(fd);
      std::vector<std::string> names;
      while (dirent* e = listing != nullptr ? readdir(listing) : nullptr) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      for (const auto& n : names) {
        if (unlinkat(dirfd(listing), n.c_str(), 0) != 0) removeTree(dirfd(listing), n);
      }
      if (listing != nullptr) closedir(listing);
    }
    unlinkat(parent, entry.c_str(), AT_REMOVEDIR);
  }
};

TEST(OutputIdentity, AWorkingDirectoryLongerThanPathMaxWorks) {
  const Outputs fresh = newOutputs();
  ScratchDir dir;
  DeepDirectory deep(dir.path);
  ASSERT_GE(deep.deepest, 0);
  for (const auto& name : directoryEntries(exampleDirectory("plate"))) {
    deep.put(name, readFile(exampleDirectory("plate") + "/" + name));
  }
  const FileId descriptionBefore = deep.id("COMNEL.DAT");
  const FileId rhsBefore = deep.id("b.UNF");
  ProgramOptions options;
  options.directoryFd = deep.deepest;
  ChildResult run = runProgram("", options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(deep.get("COMNEL.DAT"), fresh.description);
  EXPECT_EQ(deep.get("b.UNF"), fresh.rhs);
  EXPECT_NE(deep.id("COMNEL.DAT"), descriptionBefore) << "replaced whole";
  EXPECT_NE(deep.id("b.UNF"), rhsBefore) << "replaced whole";
}


#else  // Windows: each test is POSIX only

TEST(OutputIdentity, ADirectoryThatTakesNoNewFileHasItsOutputsWrittenInPlace) { VARDO_POSIX_ONLY("runs the program as another user, whom mode bits bind"); }
TEST(OutputIdentity, ARunByAnotherUserKeepsTheOwnerGroupAndMode) { VARDO_POSIX_ONLY("runs the program as another user; Windows keeps access lists, see WindowsRun"); }
TEST(OutputIdentity, AReaderHoldingAnOutputKeepsItsOldContents) { VARDO_POSIX_ONLY("a file held open by a reader keeps its old contents under a replaced name on POSIX only; on Windows the holder delays the replacement: WindowsRun.AnOutputHeldByAnotherProgram..."); }
TEST(OutputIdentity, AWorkingDirectoryLongerThanPathMaxWorks) { VARDO_POSIX_ONLY("a directory reached by descriptors past PATH_MAX; Windows: WindowsRun.NonAsciiDirectoryNames..."); }

#endif

}  // namespace
}  // namespace vardo::testing

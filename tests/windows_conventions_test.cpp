// Whole runs under Windows conventions: the exit status C0000000 hex plus
// the failure number, the system's own text in the system line, files
// shared for reading only while a run holds them, the directory held by a
// run, attributes kept by whole replacement, long and non-ASCII names.
// Their POSIX counterparts are the tests of signals, locks and identity;
// here each is skipped on POSIX.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/wide_names-win32.h"
#endif

#include <algorithm>
#include <chrono>
#include <future>
#include <iostream>
#include <string>
#include <thread>

#include "tests/support/case_builder.h"
#include "tests/support/child_process.h"

namespace vardo::testing {
namespace {

using namespace std::chrono_literals;

const std::string kBanner = "\r\n * vardo *\r\n";
const std::string kReadFailureLine = "  Eroare de citire la 'M =           7\r\n";

#ifdef _WIN32
// Opens the file as another program would, sharing everything itself;
// the system's error code, 0 when the open succeeded.
DWORD openElsewhere(const std::string& path, DWORD access) {
  HANDLE file = CreateFileW(platform::wideFromUtf8(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(file);
  return 0;
}

// The system's own words for an error code, on one line.
std::string systemText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string line(static_cast<size_t>(length) * 4, '\0');
  line.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), line.data(),
                                                      static_cast<int>(line.size()), nullptr, nullptr)));
  LocalFree(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The file's access list in the system's text form ("D:P(A;;FA;;;WD)...").
std::string accessListOf(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring name = platform::wideFromUtf8(path);
  if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return "(unreadable)";
  }
  wchar_t* text = nullptr;
  std::string list = "(no text)";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    list = platform::utf8FromWide(std::wstring(text));
    LocalFree(text);
  }
  LocalFree(descriptor);
  return list;
}

bool setAccessList(const std::string& path, const wchar_t* list) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(list, SDDL_REVISION_1, &descriptor, nullptr)) return false;
  const bool set = SetFileSecurityW(platform::wideFromUtf8(path).c_str(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return set;
}

// Whether this system renames a file over one that another process holds
// open with delete sharing (a rename with POSIX semantics), tried on two
// files of a directory of its own.
bool systemRenamesOverHeldFiles() {
  ScratchDir dir;
  writeFile(dir.file("old"), "old");
  writeFile(dir.file("new"), "new");
  const DWORD everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE held = CreateFileW(platform::wideFromUtf8(dir.file("old")).c_str(), GENERIC_READ, everything, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  HANDLE renamed = CreateFileW(platform::wideFromUtf8(dir.file("new")).c_str(), DELETE, everything, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  const std::wstring target = platform::wideFromUtf8(dir.file("old"));
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + (target.size() + 1) * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  const bool done = SetFileInformationByHandle(renamed, static_cast<FILE_INFO_BY_HANDLE_CLASS>(22) /* FileRenameInfoEx */, info, static_cast<DWORD>(buffer.size()));
  CloseHandle(renamed);
  CloseHandle(held);
  return done;
}

// The names in a directory named with the long-name prefix and a final
// separator, sorted (the test support's listing takes no such name).
std::vector<std::string> namesIn(const std::string& inside) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(platform::wideFromUtf8(inside + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = platform::utf8FromWide(std::wstring(found.cFileName));
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// Whether a program started in the directory has it as its working
// directory: wine starts it elsewhere past about 260 characters.
bool programStartsIn(const std::string& directory) {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  const std::string interpreter = platform::utf8FromWide(std::wstring(system, length)) + "\\cmd.exe";
  ChildResult where = runCommand(directory, {interpreter, "/c", "cd"});
  return where.out == directory + "\r\n";
}

// A run of the example held at its line for the missing element record,
// that is inside the assembly: the directory is locked and el.unf is open.
struct HeldRun {
  std::promise<void> release;
  std::future<ChildResult> result;
  explicit HeldRun(const std::string& directory) {
    ProgramOptions options;
    options.checkAgreement = false;  // the outcome is the race's, not the case's
    options.outputBytesBeforeHold = kBanner.size();
    options.releaseOutput = release.get_future().share();
    result = std::async(std::launch::async, [directory, options] { return runProgram(directory, options); });
    // The banner has been read; the run goes on to the lock and the
    // assembly and waits at its next console line.
    std::this_thread::sleep_for(1s);
  }
  ChildResult finish() {
    release.set_value();
    return result.get();
  }
};
#endif

TEST(WindowsRun, AFailureEndsWithC0000000PlusItsNumberAndTheReportLines) {
#ifndef _WIN32
  VARDO_WINDOWS_ONLY("the status C0000000 hex plus the number; POSIX keeps its low eight bits");
#else
  ScratchDir dir;
  ChildResult run = runProgram(dir.path);
  EXPECT_EQ(run.exitStatus, 3221225501u);  // C000001D hex: 29
  EXPECT_EQ(run.out, kBanner);
  const std::string line = "vardo: severe (29): file not found, unit 2, file " + dir.file("COMNEL.DAT") + "\r\n";
  EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
  // The call-chain listing names the image and gives offsets in it.
  EXPECT_NE(run.err.find("Image              PC        Routine            Line        Source             \r\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("\r\nvardo.exe  "), std::string::npos) << run.err;
  // Console bytes unchanged: one CR LF, never CR CR LF.
  EXPECT_EQ(run.err.find("\r\r\n"), std::string::npos);
#endif
}

TEST(WindowsRun, ASecondRunWhileTheFirstHoldsTheDirectoryGets30) {
#ifndef _WIN32
  VARDO_WINDOWS_ONLY("a run held at its console output, and the share modes of the files it holds");
#else
  Outputs fresh;
  ASSERT_NO_FATAL_FAILURE(runExampleAlone(fresh));

  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  HeldRun first(dir.path);
  ProgramOptions options;
  options.checkAgreement = false;
  ChildResult second = runProgram(dir.path, options);
  // The held run has el.unf open: another program may read it, not write it.
  EXPECT_EQ(openElsewhere(dir.file("el.unf"), GENERIC_READ), 0u);
  EXPECT_EQ(openElsewhere(dir.file("el.unf"), GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ChildResult firstRun = first.finish();

  EXPECT_EQ(second.exitStatus, 0xC0000000u + 30);
  EXPECT_EQ(second.out, kBanner);
  EXPECT_EQ(second.err.rfind("vardo: another run is using this directory\r\n"
                             "vardo: severe (30): open failure, unit 2, file " +
                                 dir.file("COMNEL.DAT") + "\r\n",
                             0),
            0u)
      << second.err;
  EXPECT_EQ(firstRun.exitCode, 0) << firstRun.err;
  EXPECT_EQ(firstRun.out, kBanner + kReadFailureLine + "  BMAX =   10.00000    \r\n");
  EXPECT_EQ(outputsOf(dir), fresh);
  EXPECT_EQ(directoryEntries(dir.path).size(), 7u);
#endif
}

TEST(WindowsRun, AFileHeldWithoutSharingGives30WithTheSystemsText) {
#ifndef _WIN32
  VARDO_WINDOWS_ONLY("share modes are Windows's; POSIX has no mandatory refusal of an open");
#else
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  const Outputs before = outputsOf(dir);
  HANDLE held = CreateFileW(platform::wideFromUtf8(dir.file("TEMP.DAT")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ChildResult run = runProgram(dir.path);
  CloseHandle(held);
  EXPECT_EQ(run.exitStatus, 0xC0000000u + 30);
  // The system line: the system's own words for a sharing violation.
  const std::string lines = "vardo: " + systemText(ERROR_SHARING_VIOLATION) +
                            "\r\n"
                            "vardo: severe (30): open failure, unit 2, file " +
                            dir.file("TEMP.DAT") + "\r\n";
  EXPECT_EQ(run.err.substr(0, lines.size()), lines);
  EXPECT_EQ(outputsOf(dir), before);
#endif
}

TEST(WindowsRun, WholeReplacementKeepsAttributesAndAFileWithTwoNamesIsWrittenInPlace) {
#ifndef _WIN32
  VARDO_WINDOWS_ONLY("attributes and hard links as Windows keeps them; POSIX: OutputIdentity");
#else
  Outputs fresh;
  ASSERT_NO_FATAL_FAILURE(runExampleAlone(fresh));

  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(platform::wideFromUtf8(dir.file("COMNEL.DAT")).c_str(), attributes));
  ASSERT_TRUE(CreateHardLinkW(platform::wideFromUtf8(dir.file("b-other-name.UNF")).c_str(), platform::wideFromUtf8(dir.file("b.UNF")).c_str(), nullptr));
  const FileId descriptionBefore = fileId(dir.file("COMNEL.DAT"));
  const FileId rhsBefore = fileId(dir.file("b.UNF"));
  ChildResult run = runProgram(dir.path);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(outputsOf(dir), fresh);
  EXPECT_NE(fileId(dir.file("COMNEL.DAT")), descriptionBefore) << "replaced whole";
  EXPECT_EQ(fileId(dir.file("b.UNF")), rhsBefore) << "written into the file itself";
  EXPECT_EQ(GetFileAttributesW(platform::wideFromUtf8(dir.file("COMNEL.DAT")).c_str()) & attributes, attributes);
  // Written in place: the other name sees the new contents too.
  EXPECT_EQ(readFile(dir.file("b-other-name.UNF")), fresh.rhs);
  EXPECT_EQ(directoryEntries(dir.path).size(), 8u);
#endif
}

// Whole replacement keeps the access list, which decides who may read the
// file, protected from the directory's entries as it was.
TEST(WindowsRun, WholeReplacementKeepsTheAccessList) {
#ifndef _WIN32
  VARDO_WINDOWS_ONLY("access lists as Windows keeps them; POSIX: OutputIdentity.ExtendedAttributesAndTheAccessListAreKept");
#else
  Outputs fresh;
  ASSERT_NO_FATAL_FAILURE(runExampleAlone(fresh));
  ScratchDir dir;
  copyDirectory(exampleDirectory("plate"), dir.path);
  // Everyone may do anything, the machine's users may read: protected.
  ASSERT_TRUE(setAccessList(dir.file("b.UNF"), L"D:P(A;;FA;;;WD)(A;;FR;;;BU)")) << GetLastError();
  const std::string rhsList = accessListOf(dir.file("b.UNF"));
  const std::string descriptionList = accessListOf(dir.file("COMNEL.DAT"));
  ASSERT_NE(rhsList, descriptionList);
  const FileId descriptionBefore = fileId(dir.file("COMNEL.DAT"));
  const FileId rhsBefore = fileId(dir.file("b.UNF"));
  ChildResult run = runProgram(dir.path);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(outputsOf(dir), fresh);
  EXPECT_NE(fileId(dir.file("COMNEL.DAT")), descriptionBefore) << "replaced whole";
  EXPECT_NE(fileId(dir.file("b.UNF")), rhsBefore) << "replaced whole";
  EXPECT_EQ(accessListOf(dir.file("b.UNF")), rhsList);
  EXPECT_EQ(accessListOf(dir.file("COMNEL.DAT")), descriptionList);
  EXPECT_EQ(directoryEntries(dir.path).size(), 7u);
#endif
}

// Another program (a scanner, an indexer) holds b.UNF open, from before the
// run writes it. A holder that lets go within a few hundred milliseconds is
// waited for. One that holds on refuses the run's replacement: the run
// ends with 38 and leaves the old file whole and no new file beside it,
// unless it shares the file's deletion and the system renames over files
// held that way.
TEST(WindowsRun, AnOutputHeldByAnotherProgramIsReplacedOnceLetGoOrKeptWhole) {
#ifndef _WIN32
  VARDO_WINDOWS_ONLY("share modes are Windows's: no holder holds up a rename on POSIX (OutputIdentity.AReaderHolding...)");
#else
  Outputs fresh;
  ASSERT_NO_FATAL_FAILURE(runExampleAlone(fresh));
  const bool overHeldFiles = systemRenamesOverHeldFiles();
  struct HoldCase {
    const char* why;
    DWORD sharing;
    bool letGo;  // 100 ms after the run has made its new file; otherwise once it has ended
  };
  const DWORD readWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HoldCase cases[] = {
      {"sharing read, write and delete, let go after 100 ms", readWrite | FILE_SHARE_DELETE, true},
      {"sharing read and write, held through", readWrite, false},
      {"sharing read, write and delete, held through", readWrite | FILE_SHARE_DELETE, false},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.why);
    ScratchDir dir;
    copyDirectory(exampleDirectory("plate"), dir.path);
    const Outputs old = outputsOf(dir);
    const FileId before = fileId(dir.file("b.UNF"));
    HeldRun run(dir.path);  // inside the assembly: b.UNF not yet written
    HANDLE holder = CreateFileW(platform::wideFromUtf8(dir.file("b.UNF")).c_str(), GENERIC_READ, c.sharing, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << GetLastError();
    run.release.set_value();
    if (c.letGo) {
      while (run.result.wait_for(1ms) != std::future_status::ready && directoryEntries(dir.path).size() <= 7) {
      }
      std::this_thread::sleep_for(100ms);
    } else {
      run.result.wait_for(10s);
    }
    CloseHandle(holder);
    ChildResult result = run.result.get();
    if (c.letGo || (overHeldFiles && (c.sharing & FILE_SHARE_DELETE) != 0)) {
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(outputsOf(dir), fresh);
      EXPECT_NE(fileId(dir.file("b.UNF")), before) << "replaced whole";
    } else {
      EXPECT_EQ(result.exitStatus, 0xC0000000u + 38) << result.err;
      EXPECT_NE(result.err.find("vardo: severe (38): error during write, unit 2, file " + dir.file("b.UNF")),
                std::string::npos)
          << result.err;
      EXPECT_EQ(outputsOf(dir), old);
      EXPECT_EQ(fileId(dir.file("b.UNF")), before);
    }
    EXPECT_EQ(directoryEntries(dir.path).size(), 7u);
  }
#endif
}

// Case directories of every full-name length around the system's old
// limit of 260 characters: the names the run makes beside its outputs are
// longer still.
TEST(WindowsRun, CaseDirectoriesOfEveryFullNameLengthFrom240To270Work) {
#ifndef _WIN32
  VARDO_WINDOWS_ONLY("the 260-character limit is Windows's; POSIX: OutputIdentity.AWorkingDirectoryLongerThanPathMaxWorks");
#else
  Outputs fresh;
  ASSERT_NO_FATAL_FAILURE(runExampleAlone(fresh));
  ScratchDir top;
  std::vector<size_t> notStarted;
  const auto names = directoryEntries(exampleDirectory("plate"));
  for (size_t length = 240; length <= 270; ++length) {
    SCOPED_TRACE(length);
    const std::string directory = top.file(std::string(length - top.path.size() - 1, 'd'));
    ASSERT_EQ(directory.size(), length);
    // The test reaches the files by names with the long-name prefix.
    const std::string inside = "\\\\?\\" + directory + "\\";
    ASSERT_TRUE(CreateDirectoryW(platform::wideFromUtf8(inside).c_str(), nullptr));
    for (const auto& name : names) {
      ASSERT_TRUE(CopyFileW(platform::wideFromUtf8(exampleDirectory("plate") + "/" + name).c_str(),
                            platform::wideFromUtf8(inside + name).c_str(), FALSE));
    }
    if (programStartsIn(directory)) {
      const FileId descriptionBefore = fileId(inside + "COMNEL.DAT");
      const FileId rhsBefore = fileId(inside + "b.UNF");
      ChildResult run = runProgram(directory);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, kBanner + kReadFailureLine + "  BMAX =   10.00000    \r\n");
      EXPECT_EQ(readFile(inside + "COMNEL.DAT"), fresh.description);
      EXPECT_EQ(readFile(inside + "b.UNF"), fresh.rhs);
      EXPECT_NE(fileId(inside + "COMNEL.DAT"), descriptionBefore) << "replaced whole";
      EXPECT_NE(fileId(inside + "b.UNF"), rhsBefore) << "replaced whole";
      EXPECT_EQ(namesIn(inside), names);
    } else {
      notStarted.push_back(length);
    }
    // Removed here: the scratch directory's own removal takes no long names.
    for (const auto& name : namesIn(inside)) DeleteFileW(platform::wideFromUtf8(inside + name).c_str());
    RemoveDirectoryW(platform::wideFromUtf8(inside).c_str());
  }
  if (!notStarted.empty()) {
    std::cout << "untested: no program starts in a directory of " << notStarted.front()
              << " characters or more here\n";
  }
#endif
}

TEST(WindowsRun, NonAsciiDirectoryNamesAndFullNamesPast260CharactersWork) {
#ifndef _WIN32
  VARDO_WINDOWS_ONLY("the 260-character limit and UTF-16 names are Windows's");
#else
  Outputs fresh;
  ASSERT_NO_FATAL_FAILURE(runExampleAlone(fresh));

  ScratchDir top;
  // "Încărcări pe plăci"; then a directory whose full name comes close to
  // 260 characters (a program may start there), so that the full names of
  // the new files beside the outputs go past it.
  const std::string named = top.file("\xC3\x8E" "nc\xC4\x83rc\xC4\x83ri pe pl\xC4\x83" "ci");
  ASSERT_TRUE(CreateDirectoryW(platform::wideFromUtf8(named).c_str(), nullptr));
  const std::string nearLimit = named + kPathSeparator + std::string(245 - named.size(), 'd');
  ASSERT_TRUE(CreateDirectoryW(platform::wideFromUtf8(nearLimit).c_str(), nullptr));
  for (const std::string& directory : {named, nearLimit}) {
    SCOPED_TRACE(directory.size());
    for (const auto& name : directoryEntries(exampleDirectory("plate"))) {
      ASSERT_TRUE(CopyFileW(platform::wideFromUtf8(exampleDirectory("plate") + "/" + name).c_str(),
                            platform::wideFromUtf8("\\\\?\\" + directory + kPathSeparator + name).c_str(), FALSE));
    }
    const FileId descriptionBefore = fileId(directory + kPathSeparator + "COMNEL.DAT");
    const FileId rhsBefore = fileId(directory + kPathSeparator + "b.UNF");
    ChildResult run = runProgram(directory);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kBanner + kReadFailureLine + "  BMAX =   10.00000    \r\n");
    EXPECT_EQ(outputsIn(directory), fresh);
    EXPECT_NE(fileId(directory + kPathSeparator + "COMNEL.DAT"), descriptionBefore) << "replaced whole";
    EXPECT_NE(fileId(directory + kPathSeparator + "b.UNF"), rhsBefore) << "replaced whole";
  }
#endif
}

}  // namespace
}  // namespace vardo::testing

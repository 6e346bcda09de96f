// Whole runs under Windows conventions: the exit status C0000000 hex plus
// the failure number, the system's own text in the system line, files
// shared for reading only while a run holds them, the directory held by a
// run, attributes kept by whole replacement, long and non-ASCII names.
// Their POSIX counterparts are the tests of signals, locks and identity;
// here each is skipped on POSIX.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_names-win32.h"
#endif

#include <chrono>
#include <future>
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
  VARDO_WINDOWS_ONLY("a run held at its console output; POSIX holds one on a named pipe (DirectoryLock)");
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
  ChildResult run = runProgram(dir.path);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(outputsOf(dir), fresh);
  EXPECT_EQ(GetFileAttributesW(platform::wideFromUtf8(dir.file("COMNEL.DAT")).c_str()) & attributes, attributes);
  // Written in place: the other name sees the new contents too.
  EXPECT_EQ(readFile(dir.file("b-other-name.UNF")), fresh.rhs);
  EXPECT_EQ(directoryEntries(dir.path).size(), 8u);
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
    ChildResult run = runProgram(directory);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kBanner + kReadFailureLine + "  BMAX =   10.00000    \r\n");
    EXPECT_EQ(outputsIn(directory), fresh);
  }
#endif
}

}  // namespace
}  // namespace vardo::testing

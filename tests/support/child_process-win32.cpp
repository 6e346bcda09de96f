/*
 * Starts programs as child processes on Windows, captures what they write, and supplies the
 * scratch directories and file queries that tests check them with. A run turns its UTF-8 arguments
 * and environment into the wide strings CreateProcessW takes, then makes its pipes and starts the
 * child under one shared mutex. It reads both pipes to their ends before it waits for the exit
 * status. That order matters: a child blocked on a full pipe would never exit. A timed kill takes
 * the same start path but captures nothing.
 */
#include "tests/support/child_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/wide_names-win32.h"
#include "tests/support/test_child.h"

#ifndef VARDO_BINARY
#define VARDO_BINARY "vardo"
#endif

namespace vardo::testing {
namespace {

// One argument as the child's command-line parser reads it back.
std::wstring commandLineArgument(const std::wstring& argument) {
  // An argument without blanks or quotes goes through unchanged, backslashes included, since the
  // parser takes those literally when no quote follows. An empty argument must be quoted, or it
  // would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring text = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes just before a quote, so they are held back until the next
    // character is known. Before a quote each is doubled and one more escapes the quote itself:
    // one backslash and a quote become three backslashes and a quote. Before any other character
    // they are written as they were.
    text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, L'\\');
  return text + L"\"";
}

// Whether one of the NAME=value entries sets the variable (Windows names
// are compared without regard to letter case).
bool names(const std::vector<std::string>& entries, const wchar_t* name) {
  for (const auto& entry : entries) {
    // An entry without an equals sign is compared whole, because substr then takes everything.
    const std::wstring wide = platform::wideFromUtf8(entry.substr(0, entry.find('=')));
    if (_wcsicmp(wide.c_str(), name) == 0) return true;
  }
  return false;
}

// The child's environment: what the test names, and what a Windows program
// needs to start at all (or all of the test program's).
std::wstring environmentBlock(const std::vector<std::string>& entries, bool inherit = false) {
  std::wstring block;
  // Each entry ends with a null character, and one more null ends the block; every return below
  // adds that last one.
  for (const auto& entry : entries) block += platform::wideFromUtf8(entry) + L'\0';
  if (inherit) {
    wchar_t* all = GetEnvironmentStringsW();
    for (const wchar_t* entry = all; *entry != L'\0'; entry += wcslen(entry) + 1) block += std::wstring(entry) + L'\0';
    FreeEnvironmentStringsW(all);
    return block + L'\0';
  }
  for (const wchar_t* keep : {L"SystemRoot", L"windir", L"PATH", L"TEMP", L"TMP", L"USERPROFILE"}) {
    if (names(entries, keep)) continue;  // the test's own value, and only it
    wchar_t value[32768];
    DWORD length = GetEnvironmentVariableW(keep, value, 32768);
    // A length of 0 means unset or empty, and 32768 or more means the value did not fit; in both
    // cases the variable is left out.
    if (length > 0 && length < 32768) block += std::wstring(keep) + L"=" + std::wstring(value, length) + L'\0';
  }
  return block + L'\0';
}

// Reads until the write end is closed everywhere or a read fails. With a release future it stops
// once bytesBeforeHold bytes have come, waits for the future, then reads the rest freely. If the
// pipe ends before that count, it returns without waiting.
std::string readAll(HANDLE pipe, size_t bytesBeforeHold = SIZE_MAX,
                    const std::shared_future<void>* release = nullptr) {
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  for (;;) {
    DWORD ask = sizeof buffer;
    if (release != nullptr && bytes.size() < bytesBeforeHold) {
      // Never asks past the hold point: with a hold at 100 and 60 bytes read, the next read asks
      // for at most 40.
      ask = static_cast<DWORD>(std::min<size_t>(ask, bytesBeforeHold - bytes.size()));
    } else if (release != nullptr) {
      release->wait();
      release = nullptr;
    }
    if (!ReadFile(pipe, buffer, ask, &got, nullptr) || got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

// What a pipe holds now, read without waiting for more.
std::string availableBytes(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD ready = 0, got = 0;
  // ReadFile would block on an empty pipe whose write end is open, so it is called only when the
  // peek reports bytes, and for no more than those.
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr) && ready > 0 &&
         ReadFile(pipe, buffer, std::min<DWORD>(ready, sizeof buffer), &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// Marks the handle so that a child started with handle inheritance receives it, and returns the
// same handle for use in an expression.
HANDLE inheritable(HANDLE handle) {
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

// Pipes are made and handed to one child at a time, so that no child
// inherits the pipe ends of another and keeps them open.
std::mutex startingChild;

}  // namespace

std::string testProgramPath() {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A full buffer means the path was cut off, so it counts as a failure too.
  if (length == 0 || length >= path.size()) throw std::runtime_error("cannot find the test program");
  path.resize(length);
  return platform::utf8FromWide(path);
}

// Options that Windows cannot honour fail the test and return a default result without starting
// anything. A failed start is also recorded as a test failure, while a pipe that cannot be made
// throws.
ChildResult runInDirectory(const std::string& directory, std::vector<std::string> arguments,
                           const ProgramOptions& options) {
  ChildResult result;
  if (options.fileSizeLimit != kNoLimit || options.addressSpaceLimit != kNoLimit ||
      options.processLimit != kNoLimit || options.directoryFd >= 0 ||
      options.uid >= 0 || options.gid >= 0) {
    ADD_FAILURE() << "limits, a directory descriptor and other users are POSIX options";
    return result;
  }
  std::wstring application = platform::wideFromUtf8(arguments[0]);
  for (wchar_t& c : application) {
    if (c == L'/') c = L'\\';
  }
  // The program path is repeated as the first word because the child takes its argument zero from
  // the command line.
  std::wstring commandLine = commandLineArgument(application);
  for (size_t i = 1; i < arguments.size(); ++i) commandLine += L" " + commandLineArgument(platform::wideFromUtf8(arguments[i]));
  std::wstring environment = environmentBlock(options.environment, options.inheritEnvironment);
  std::wstring currentDirectory = platform::wideFromUtf8(directory);

  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  PROCESS_INFORMATION process{};
  {
    std::lock_guard hold(startingChild);
    // A held output gets the smallest pipe: a write waits until it is read.
    const DWORD outSize = options.releaseOutput.valid() ? 1 : 0;
    if (!CreatePipe(&outRead, &outWrite, nullptr, outSize) || !CreatePipe(&errRead, &errWrite, nullptr, 0)) {
      throw std::runtime_error("CreatePipe");
    }
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
    HANDLE streams[3] = {inheritable(input), inheritable(outWrite), inheritable(errWrite)};
    std::vector<HANDLE> gone;  // broken pipes: the read end closed before the start
    for (int fd : options.brokenPipes) {
      HANDLE read = nullptr, write = nullptr;
      if (!CreatePipe(&read, &write, nullptr, 0)) throw std::runtime_error("CreatePipe");
      CloseHandle(read);
      streams[fd] = inheritable(write);
      gone.push_back(write);
    }
    // Applied after the broken pipes, so a descriptor named in both lists ends up closed.
    for (int fd : options.closedDescriptors) streams[fd] = nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams[0];
    startup.hStdOutput = streams[1];
    startup.hStdError = streams[2];
    // The command line is passed as writable data because CreateProcessW may modify that buffer.
    BOOL started = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                  CREATE_UNICODE_ENVIRONMENT, environment.data(), currentDirectory.c_str(),
                                  &startup, &process);
    // Saved before the handles are closed, since later calls may overwrite the thread's last
    // error.
    DWORD startError = GetLastError();
    CloseHandle(input);
    // The parent must give up its write ends, or the reads below would never see the end of the
    // pipes.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    for (HANDLE write : gone) CloseHandle(write);
    if (!started) {
      // What a start that failed half-way wrote (the loader's own reports)
      // is in the pipes already; nothing more will come, so no read waits.
      const std::string wroteOut = availableBytes(outRead), wroteErr = availableBytes(errRead);
      CloseHandle(outRead);
      CloseHandle(errRead);
      // Everything the start was given, so that a refusal seen once under
      // load can be told from the next.
      ADD_FAILURE() << "cannot start " << arguments[0] << ": error " << startError << "\n  application: "
                    << platform::utf8FromWide(application) << "\n  command line: "
                    << platform::utf8FromWide(commandLine) << "\n  directory: " << directory
                    << "\n  environment: " << environment.size() << " characters, "
                    << (options.inheritEnvironment ? "inherited" : "clean") << "\n  its output: " << wroteOut
                    << "\n  its errors: " << wroteErr;
      return result;
    }
  }
  // Standard error is drained on its own thread while this one reads standard output. Reading them
  // in turn could deadlock with a child that fills the other pipe, and errors keep flowing while
  // the output is held.
  std::thread errReader([&] { result.err = readAll(errRead); });
  result.out = options.releaseOutput.valid()
                   ? readAll(outRead, options.outputBytesBeforeHold, &options.releaseOutput)
                   : readAll(outRead);
  errReader.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  // The pipes can end before the process does, and the exit code is final only once it has ended.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  result.exitStatus = status;
  // Keeps the low byte, as a POSIX exit status does; the full value stays in exitStatus. A status
  // of 0xC0000005 gives exitCode 5.
  result.exitCode = static_cast<int>(status & 0xFF);
  return result;
}

// Runs the program without arguments, its input and output on NUL and its errors on the test's own
// standard error. The delay counts from the return of CreateProcessW, so it includes the program's
// startup.
void runProgramKilledAfter(const std::string& directory, std::chrono::microseconds delay) {
  std::wstring application = platform::wideFromUtf8(VARDO_BINARY);
  for (wchar_t& c : application) {
    if (c == L'/') c = L'\\';
  }
  std::wstring commandLine = commandLineArgument(application);
  std::wstring environment = environmentBlock({});
  PROCESS_INFORMATION process{};
  {
    std::lock_guard hold(startingChild);
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = inheritable(null);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    BOOL started = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                  CREATE_UNICODE_ENVIRONMENT, environment.data(), platform::wideFromUtf8(directory).c_str(), &startup,
                                  &process);
    CloseHandle(null);
    if (!started) {
      ADD_FAILURE() << "cannot start " << VARDO_BINARY << ": error " << GetLastError();
      return;
    }
  }
  std::this_thread::sleep_for(delay);
  // If the program has already ended, this call fails harmlessly and the wait returns at once.
  // Otherwise termination may still be in progress on return, so the wait ensures the process is
  // gone before the caller looks at its files.
  TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

std::string makeScratchDirectory() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 pick(seed());
  std::filesystem::path temporary = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "vardo-test-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick() % 36];
    std::filesystem::path candidate = temporary / name;
    // Creating the directory is also the test for a free name: an existing one makes the call fail
    // and another name is tried. Any other failure is retried the same way, until 100 attempts
    // have failed.
    if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) return candidate.string();
  }
  throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir() {
  if (!removeAtEnd) return;
  std::error_code ignored;
  // Files made read-only by a test would block the removal.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
    SetFileAttributesW(entry.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path, ignored);
}

bool makeReadOnly(const std::string& path) {
  // Sets the whole attribute set to read-only rather than adding to it, so other attributes such
  // as hidden are dropped.
  return SetFileAttributesW(platform::wideFromUtf8(path).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  // The link itself is examined, not its target, so a dangling link counts as existing. A failed
  // query counts as not existing.
  return std::filesystem::exists(std::filesystem::symlink_status(platform::wideFromUtf8(path), ignored));
}

FileId fileId(const std::string& path) {
  // Asks for attributes alone and shares everything, so a file that others have open can still be
  // identified. The backup flag is what lets a directory be opened. Links are followed, so a link
  // yields its target's identity.
  HANDLE file = CreateFileW(platform::systemName(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!known) return {};
  // The index comes in two 32-bit halves: high 1 and low 2 give 4294967298. The cast comes before
  // the shift because shifting a 32-bit value by 32 is undefined.
  return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace vardo::testing

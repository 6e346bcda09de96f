#include "fuzz/harness.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace vardo::fuzzing {
namespace {

// The scratch directory goes with everything in it when the process ends
// normally; one that stops at a finding keeps it for a look. The process
// leaves it first: Windows removes no directory that a process works in.
void removeScratchDirectory() {
  const std::filesystem::path directory = setUpHarness();
  std::error_code ignored;
  std::filesystem::current_path(directory.parent_path(), ignored);
  if (ignored) return;
  std::filesystem::remove_all(directory, ignored);
}

// A directory of a new name under the temporary one.
std::filesystem::path newScratchDirectory(const std::filesystem::path& temporary) {
  std::random_device seed;
  std::mt19937_64 names(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = temporary / ("vardo-fuzz-" + std::to_string(names() % 1'000'000'000));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) return candidate;
  }
  std::abort();
}

// The console lines of the program go nowhere.
void sendStandardOutputToTheNullDevice() {
#ifdef _WIN32
  HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (null != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, null);
#else
  int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) dup2(devNull, 1);
#endif
}

}  // namespace

const std::string& setUpHarness() {
  static const std::string directory = [] {
    std::error_code error;
    // POSIX: TMPDIR, else /tmp. Windows: TMP, else TEMP, else the user's.
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) temporary = "/tmp";
    const std::filesystem::path directory = newScratchDirectory(temporary);
    std::filesystem::current_path(directory, error);
    if (error) std::abort();
    sendStandardOutputToTheNullDevice();
    return directory.string();
  }();
  static const bool removalRegistered = std::atexit(removeScratchDirectory) == 0;
  (void)removalRegistered;
  return directory;
}

void* limitedCalloc(size_t count, size_t size) {
  // Dividing the limit avoids an overflow in count * size: for 8-byte elements, 8388608 pass and
  // 8388609 are refused.
  if (size != 0 && count > (size_t{64} << 20) / size) return nullptr;
  return std::calloc(count, size);
}

void writeWholeFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream stream(name, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!stream) std::abort();
}

void writeWholeFile(const std::string& name, const std::string& bytes) {
  writeWholeFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void expectReportAmong(const FailureReport& report, std::initializer_list<int32_t> allowed) {
  for (int32_t number : allowed) {
    if (report.number == number) {
      // The report itself must be writable.
      if (formatReport(report, false).empty()) propertyBroken("empty report");
      return;
    }
  }
  propertyBroken("unexpected failure " + std::to_string(report.number) + ": " + failureText(report));
}

void propertyBroken(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace vardo::fuzzing

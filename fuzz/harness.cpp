/*
 * Sets up the process for a harness, bounds its tables, writes its input files and stops it on a
 * finding. Setup takes effect once; later calls, among them the one made at exit, just return the
 * same directory. Relative file names land there only after setup has run. Findings end in abort,
 * which skips exit handlers.
 */
#include "fuzz/harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vardo::fuzzing {
namespace {

// The scratch directory goes with everything in it when the process ends
// normally; one that stops at a finding keeps it for a look.
void removeScratchDirectory() {
  const std::string& directory = setUpHarness();
  // Steps out of the directory before deleting it; if that fails, nothing is removed.
  if (chdir("/") != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

}  // namespace

const std::string& setUpHarness() {
  static const std::string directory = [] {
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);  // TMPDIR, else /tmp
    if (error) temporary = "/tmp";
    std::string pattern = (temporary / "vardo-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so from here `pattern` is the real directory
    // name.
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
    int devNull = open("/dev/null", O_WRONLY);
    // Only descriptor 1 is redirected; findings still show on the standard error.
    if (devNull >= 0) dup2(devNull, 1);
    return pattern;
  }();
  // Registered after `directory` is built, so at exit the handler runs before that string is
  // destroyed.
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

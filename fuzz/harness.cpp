#include "fuzz/harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vardo::fuzzing {
namespace {

[[noreturn]] void throwFailure(const FailureReport& report) { throw HarnessFailure{report}; }

}  // namespace

const std::string& setUpHarness() {
  static const std::string directory = [] {
    char pattern[] = "/tmp/vardo-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, 1);
    setFailureEndHookForTesting(&throwFailure);
    return std::string(pattern);
  }();
  return directory;
}

void* limitedCalloc(size_t count, size_t size) {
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

void expectReportAmong(const HarnessFailure& failure, std::initializer_list<int32_t> allowed) {
  for (int32_t number : allowed) {
    if (failure.report.number == number) {
      // The report itself must be writable.
      if (formatReport(failure.report, false).empty()) propertyBroken("empty report");
      return;
    }
  }
  propertyBroken("unexpected failure " + std::to_string(failure.report.number) + ": " +
                 failureText(failure.report));
}

void propertyBroken(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace vardo::fuzzing

// A whole run on the example case with one of its files replaced or
// mutated: the run completes or ends with a numbered report, and afterwards
// COMNEL.DAT and b.UNF each hold their complete old or new contents, with no
// other file left in the directory.
#include <dirent.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "driver/main_sequence.h"
#include "fuzz/harness.h"

#ifndef VARDO_SOURCE_DIR
#define VARDO_SOURCE_DIR "."
#endif

using namespace vardo;
using namespace vardo::fuzzing;

namespace {

const std::map<std::string, std::string>& exampleFiles() {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> loaded;
    for (const auto& entry : std::filesystem::directory_iterator(VARDO_SOURCE_DIR "/examples/plate")) {
      std::ifstream stream(entry.path(), std::ios::binary);
      loaded[entry.path().filename().string()] =
          std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }
    return loaded;
  }();
  return files;
}

std::string readWholeFile(const std::string& name) {
  std::ifstream stream(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

std::set<std::string> directoryNames() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& directory = setUpHarness();
  setTableAllocatorForTesting(&limitedCalloc);
  if (size < 1) return 0;
  const auto& files = exampleFiles();
  for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove(entry.path());

  // The first byte picks a file; its high bit picks between replacing the
  // file and XOR-ing the rest of the input into it.
  auto chosen = files.begin();
  std::advance(chosen, (data[0] & 0x7F) % files.size());
  for (const auto& [name, bytes] : files) {
    std::string contents = bytes;
    if (name == chosen->first) {
      if (data[0] & 0x80) {
        for (size_t i = 1; i < size && !contents.empty(); ++i) contents[(i - 1) % contents.size()] ^= static_cast<char>(data[i]);
      } else {
        contents.assign(reinterpret_cast<const char*>(data + 1), size - 1);
      }
    }
    writeWholeFile(name, contents);
  }
  const std::string oldDescription = readWholeFile("COMNEL.DAT");
  const std::string oldRhs = readWholeFile("b.UNF");
  const std::set<std::string> namesBefore = directoryNames();

  ProblemDescription problem;
  bool completed = true;
  try {
    runMainSequence(problem);
  } catch (const HarnessFailure& failure) {
    expectReportAmong(failure, {24, 29, 37, 39, 41, 43, 59, 64, 67, 68, 69, 179});
    completed = false;
  }
  releaseProblemTables(problem);

  if (directoryNames() != namesBefore) propertyBroken("a file was left behind or removed");
  const std::string newRhs = readWholeFile("b.UNF");
  const std::string newDescription = readWholeFile("COMNEL.DAT");
  if (!completed) {
    // b.UNF is written before COMNEL.DAT: a failure leaves COMNEL.DAT old.
    if (newDescription != oldDescription) propertyBroken("a failed run changed COMNEL.DAT");
    return 0;
  }
  int32_t length = -1;
  if (newRhs.size() >= 8) std::memcpy(&length, newRhs.data(), 4);
  if (length < 0 || newRhs.size() != static_cast<size_t>(length) + 8) propertyBroken("b.UNF is not one record");
  // A BMAX beyond the real32 range is written as "Infinity", which the
  // free-form reader does not take: such a description is not read back.
  if (!std::isfinite(problem.bmax)) return 0;
  ProblemDescription reread;
  try {
    readProblemDescription(reread, 2);
    closeChannel(2);
  } catch (const HarnessFailure& failure) {
    propertyBroken("rewritten COMNEL.DAT does not read back: " + failureText(failure.report));
  }
  if (static_cast<size_t>(length) != 8 * static_cast<size_t>(std::max(reread.equationCount, 0)))
    propertyBroken("b.UNF does not hold equationCount values");
  releaseProblemTables(reread);
  return 0;
}

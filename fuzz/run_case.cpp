/*
 * Derives a case from the example files, loaded once and copied for each input, by changing a
 * single file. The first input byte picks the file with its low seven bits and the kind of change
 * with its top bit.
 */
#include "fuzz/run_case.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef VARDO_SOURCE_DIR
#define VARDO_SOURCE_DIR "."
#endif

namespace vardo::fuzzing {

const CaseFiles& exampleCaseFiles() {
  static const CaseFiles files = [] {
    CaseFiles loaded;
    for (const auto& entry : std::filesystem::directory_iterator(VARDO_SOURCE_DIR "/examples/plate")) {
      std::ifstream stream(entry.path(), std::ios::binary);
      loaded[entry.path().filename().string()] =
          std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }
    return loaded;
  }();
  return files;
}

CaseFiles runCaseFiles(const uint8_t* data, size_t size) {
  if (size < 1) return {};
  CaseFiles files = exampleCaseFiles();
  auto chosen = files.begin();
  std::advance(chosen, (data[0] & 0x7F) % files.size());
  std::string& contents = chosen->second;
  if (data[0] & 0x80) {
    // Keeps the file's length and wraps round: in a 4-byte file, data[5] alters byte 0 again,
    // after data[1].
    for (size_t i = 1; i < size && !contents.empty(); ++i) contents[(i - 1) % contents.size()] ^= static_cast<char>(data[i]);
  } else {
    contents.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  return files;
}

}  // namespace vardo::fuzzing

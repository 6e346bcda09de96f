/*
 * Builds the binary and text inputs that whole-run tests put in a case directory, and reads one
 * record back. Values are copied to bytes in the machine's own order, then padded or framed with
 * lengths by string operations.
 */
#include "tests/support/case_builder.h"

#include <cstring>
#include <filesystem>

#ifndef VARDO_SOURCE_DIR
#define VARDO_SOURCE_DIR "."
#endif

namespace vardo::testing {
namespace {

template <class T>
std::string rawBytes(const std::vector<T>& values) {
  std::string bytes(values.size() * sizeof(T), '\0');
  // An empty vector may have a null data pointer, so the copy is skipped.
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

}  // namespace

std::string sequentialRecord(const std::string& data) {
  // Empty data still gives a record: two zero lengths, eight bytes.
  int32_t length = static_cast<int32_t>(data.size());
  std::string lengthBytes(4, '\0');
  std::memcpy(lengthBytes.data(), &length, 4);
  return lengthBytes + data + lengthBytes;
}

std::string int32Bytes(const std::vector<int32_t>& values) { return rawBytes(values); }
std::string real64Bytes(const std::vector<double>& values) { return rawBytes(values); }

std::string elementFile(int32_t dofPerNode, const std::vector<TestElement>& elements) {
  // With dofPerNode 6 a record is 4 * (48 + 56) = 416 bytes: direction at 0, force at 48 + 24 =
  // 72, state at 96, zeros from 100 on.
  const size_t recordBytes = static_cast<size_t>(4 * (8 * dofPerNode + 56));
  std::string file;
  for (const TestElement& e : elements) {
    std::string record = real64Bytes(e.direction);
    // Pads a short direction, or cuts a long one, so that the later fields keep their offsets.
    record.resize(static_cast<size_t>(8 * dofPerNode), '\0');
    record += real64Bytes({0.0, 0.0, 0.0, e.force, 0.0, 0.0});
    record += int32Bytes({e.state});
    record += std::string(4, '\0');
    record.resize(recordBytes, '\0');
    file += record;
  }
  return file;
}

std::vector<double> recordReal64(const std::string& fileBytes) {
  if (fileBytes.size() < 8) return {};
  int32_t length = 0;
  std::memcpy(&length, fileBytes.data(), 4);
  // The division drops a tail shorter than one real64: length 20 gives two values.
  std::vector<double> values(static_cast<size_t>(length) / 8);
  if (!values.empty()) std::memcpy(values.data(), fileBytes.data() + 4, values.size() * 8);
  return values;
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::string exampleDirectory(const std::string& name) {
  return std::string(VARDO_SOURCE_DIR) + "/examples/" + name;
}

void copyDirectory(const std::string& from, const std::string& to) {
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(entry.path(), std::filesystem::path(to) / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace vardo::testing

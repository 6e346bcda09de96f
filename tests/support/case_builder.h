// Test support: building case directories for whole runs of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vardo::testing {

// One sequential binary record: the length, the data, the length again.
std::string sequentialRecord(const std::string& data);
std::string int32Bytes(const std::vector<int32_t>& values);
std::string real64Bytes(const std::vector<double>& values);

struct TestElement {
  std::vector<double> direction;  // dofPerNode components
  double force = 0.0;
  int32_t state = 0;
};

// The direct-access file of element records for the given dofPerNode.
std::string elementFile(int32_t dofPerNode, const std::vector<TestElement>& elements);

// The values of the first record of a sequential binary file as real64.
std::vector<double> recordReal64(const std::string& fileBytes);

// Lines joined with CR LF after each.
std::string crlfLines(const std::vector<std::string>& lines);

// The bundled example case directory in the source tree.
std::string exampleDirectory(const std::string& name);

// Copies every file of a directory into another.
void copyDirectory(const std::string& from, const std::string& to);

}  // namespace vardo::testing

// How an input of the whole-run harness becomes a case: the example's files,
// one of them replaced by the input or XOR-ed with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace vardo::fuzzing {

using CaseFiles = std::map<std::string, std::string>;  // name -> contents

// The files of examples/plate, read once.
const CaseFiles& exampleCaseFiles();

// The first byte picks a file; its high bit picks between replacing the file
// with the rest of the input and XOR-ing the rest of the input into it. An
// empty input gives no case (an empty map).
CaseFiles runCaseFiles(const uint8_t* data, size_t size);

}  // namespace vardo::fuzzing

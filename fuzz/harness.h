// Support for the fuzz harnesses: each runs one input inside the process and
// checks what must hold. The harnesses call the program's procedures through
// failureOf (textio/failure_end.h): a failure comes back as the report it
// would have written, never as the end of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "textio/failure.h"

namespace vardo::fuzzing {

// Moves the process into a scratch directory of its own (under the system's
// temporary directory: TMPDIR, else /tmp, on POSIX; TMP, else TEMP, on
// Windows; removed when the process ends normally) and sends the standard
// output to the null device. Returns the scratch directory.
const std::string& setUpHarness();

// Zeroed memory as calloc gives it, but tables above 64 MiB are refused as
// if the memory could not be had (41), so that no input runs for long.
void* limitedCalloc(size_t count, size_t size);

void writeWholeFile(const std::string& name, const uint8_t* data, size_t size);
void writeWholeFile(const std::string& name, const std::string& bytes);

// Stops the process (a finding) when the report is not one of the numbers
// allowed, or cannot be formatted.
void expectReportAmong(const FailureReport& report, std::initializer_list<int32_t> allowed);

// Stops the process with a message: the property checked does not hold.
[[noreturn]] void propertyBroken(const std::string& what);

}  // namespace vardo::fuzzing

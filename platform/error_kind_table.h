// The table of a system's error codes by kind, and the two lookups that
// every system's implementation of system_error.h makes in it.
#pragma once

#include <cstddef>

#include "platform/system_error.h"

namespace vardo::platform {

template <class Code>
struct KindOfCode {
  Code code;
  ErrorKind kind;
};

template <class Code, size_t N>
ErrorKind kindInTable(const KindOfCode<Code> (&table)[N], SystemError error) {
  if (!error) return ErrorKind::none;
  for (const auto& entry : table) {
    if (static_cast<int64_t>(entry.code) == error.code) return entry.kind;
  }
  return ErrorKind::other;
}

// The first code of the kind in the table; `none` for a kind it lacks.
template <class Code, size_t N>
SystemError codeOfKind(const KindOfCode<Code> (&table)[N], ErrorKind kind, Code none) {
  if (kind == ErrorKind::none) return {};
  for (const auto& entry : table) {
    if (entry.kind == kind) return {static_cast<int64_t>(entry.code)};
  }
  return {static_cast<int64_t>(none)};
}

}  // namespace vardo::platform

// A long run of real32 values of one read (the loads of a step), taken in
// bulk: plain tokens (separated by blanks, tabs and line ends, holding no
// comma, slash, star or control byte) are cut out and parsed in a tight
// loop. A text of kTwoHalvesFromBytes or more is cut at a line start near
// its middle, and the second half is parsed on a thread of its own into a
// buffer while the first is parsed in place; the two meet where the first
// half's values end.
//
// Wherever a text is not plain, or a token does not parse, the bulk read
// stops before that token and the read goes on value by value from there,
// so that every value, status and position is the one a read value by
// value gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "textio/free_form_reader.h"

namespace vardo {

// Texts shorter than this are taken on one thread.
inline constexpr int64_t kTwoHalvesFromBytes = int64_t{1} << 20;

// Plain tokens of [begin, end) (which begins after a separator or a value)
// parsed into out[0 .. most - 1], in two halves from twoHalvesFromBytes.
// Stops at the end, after `most` values, before a byte that is not plain
// and before a token that does not parse. `resume` is where a read value by
// value goes on: after the last value taken, or at begin when none was;
// reachedEnd says that every byte up to end was taken. `meanwhile`, when
// given, is done on the calling thread while the second half is parsed (or
// first, on one thread); it must not touch [begin, end).
struct PlainRun {
  int64_t values = 0;
  const char* resume = nullptr;
  bool reachedEnd = false;
};
// `buffer`, when given, holds the second half's values and is kept for the
// next call (a read in pieces parses many).
using Meanwhile = std::function<void()>;
struct HalvesBuffer {
  std::unique_ptr<float[]> values;
  int64_t capacity = 0;
};
PlainRun takePlainRealsInHalves(const char* begin, const char* end, const char* readableEnd, float* out,
                                int64_t most, int64_t twoHalvesFromBytes = kTwoHalvesFromBytes,
                                const Meanwhile& meanwhile = {}, HalvesBuffer* buffer = nullptr);

// Takes `count` values into out[0 .. count - 1] as `count` calls of
// takeValue would, stopping at the first status that is not ok or at a
// slash; `taken` counts the values the calls made (a null or a slash
// included).
ReadStatus takeReal32Values(TokenScanner& scanner, float* out, int64_t count, int64_t& taken,
                            int64_t twoHalvesFromBytes = kTwoHalvesFromBytes);

}  // namespace vardo

#include "textio/free_form_halves.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "textio/byte_scan.h"
#include "textio/number_parsing.h"

namespace vardo {
namespace {

inline bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Plain tokens of [begin, end), parsed into out[0 .. most - 1]. Stops at the
// end, after `most` values, before a byte that is not plain (which a read
// value by value gives its own meaning: a comma, slash, star, Ctrl-Z or
// other control byte) and before a token that does not parse. `resume` is
// where a read value by value goes on: after the last value taken, or at
// begin when none was.
struct PlainRun {
  int64_t values = 0;
  const char* resume = nullptr;
  bool reachedEnd = false;  // every byte up to end was taken
};

PlainRun takePlainReals(const char* begin, const char* end, const char* readableEnd, float* out, int64_t most) {
  PlainRun run;
  run.resume = begin;
  const char* p = begin;
  while (run.values < most) {
    for (p = byte_scan::skipBlankRun(p, end); p < end && isSeparator(*p);) {
      p = byte_scan::skipBlankRun(p + 1, end);
    }
    if (p == end) {
      run.reachedEnd = true;
      return run;
    }
    float value;
    // The usual 15-column field: its 13 bytes after an optional minus, then
    // a separator. None of its bytes is one of a token's ends.
    const char* tokenEnd = p + 13 + (*p == '-');
    if (!(tokenEnd < end && isSeparator(*tokenEnd) && parseReal32FieldToken(p, tokenEnd, value))) {
      tokenEnd = byte_scan::skipTokenRun(p, end);
      // Not plain: a token that ends at, or begins with, a byte of its own
      // meaning (control bytes below 0x21 included).
      if (tokenEnd == p || (tokenEnd < end && !isSeparator(*tokenEnd))) return run;
      if (parseReal32Token(p, tokenEnd, readableEnd, value) != ReadStatus::ok) return run;
    }
    out[run.values++] = value;
    p = run.resume = tokenEnd;
  }
  return run;
}

// The position after the n-th plain token from begin (n >= 1), in a text
// whose first n tokens are known to be plain.
const char* afterPlainTokens(const char* begin, const char* end, int64_t n) {
  const char* p = begin;
  for (int64_t i = 0; i < n; ++i) {
    while (p < end && isSeparator(*p)) ++p;
    p = byte_scan::skipTokenRun(p, end);
  }
  return p;
}

// The second half, parsed on its own thread into a buffer of its own.
struct SecondHalf {
  const char* begin;
  const char* end;
  const char* readableEnd;
  int64_t most;
  std::unique_ptr<float[]> values;
  PlainRun run;

  void take() { run = takePlainReals(begin, end, readableEnd, values.get(), most); }
};

// Values taken one at a time into out[taken ..].
ReadStatus takeOneByOne(TokenScanner& scanner, float* out, int64_t count, int64_t& taken) {
  while (taken < count && !scanner.slashSeen) {
    ReadStatus status = takeValue(scanner, out[taken]);
    ++taken;
    if (status != ReadStatus::ok) return status;
  }
  return ReadStatus::ok;
}

// Where the read stands after values taken in bulk: as a read value by
// value leaves it after its last value.
void continueAt(TokenScanner& scanner, const char* resume, int64_t valuesTaken) {
  scanner.cursor = resume;
  if (valuesTaken > 0) scanner.separatorDue = true;
}

// A line start near the middle of [begin, end), or null when there is none
// inside it.
const char* middleLineStart(const char* begin, const char* end) {
  const char* middle = begin + (end - begin) / 2;
  const void* lineEnd = std::memchr(middle, '\n', static_cast<size_t>(end - middle));
  if (lineEnd == nullptr) return nullptr;
  const char* next = static_cast<const char*>(lineEnd) + 1;
  return next < end ? next : nullptr;
}

}  // namespace

ReadStatus takeReal32Values(TokenScanner& scanner, float* out, int64_t count, int64_t& taken,
                            int64_t twoHalvesFromBytes) {
  taken = 0;
  if (count <= 0 || scanner.slashSeen || scanner.repeatLeft > 0) {
    return takeOneByOne(scanner, out, count, taken);
  }
  const char* begin = scanner.cursor;
  const char* end = scanner.dataEnd;
  const bool twoHalves = end - begin >= twoHalvesFromBytes && count >= 2 && std::thread::hardware_concurrency() > 1;
  const char* split = twoHalves ? middleLineStart(begin, end) : nullptr;

  SecondHalf second{split, end, scanner.textEnd, count, nullptr, {}};
  std::thread helper;
  if (split != nullptr) {
    // At most one value for every two bytes; pages of the buffer that are
    // never written are never touched.
    second.most = std::min<int64_t>(count, (end - split) / 2 + 1);
    second.values.reset(new (std::nothrow) float[static_cast<size_t>(second.most)]);
    if (second.values) {
      try {
        helper = std::thread([&second] { second.take(); });
      } catch (const std::system_error&) {
        second.values.reset();
      }
    }
    if (!second.values) split = nullptr;
  }

  const PlainRun first = takePlainReals(begin, split != nullptr ? split : end, scanner.textEnd, out, count);
  if (helper.joinable()) helper.join();
  taken = first.values;
  continueAt(scanner, first.resume, first.values);
  if (split != nullptr && first.reachedEnd && taken < count) {
    // The first half ended at the cut with no value left over: the second
    // half's values follow on.
    const int64_t used = std::min(second.run.values, count - taken);
    std::memcpy(out + taken, second.values.get(), static_cast<size_t>(used) * sizeof(float));
    taken += used;
    const char* resume = used == second.run.values ? second.run.resume : afterPlainTokens(split, end, used);
    continueAt(scanner, used > 0 ? resume : first.resume, taken);
  }
  return takeOneByOne(scanner, out, count, taken);
}

}  // namespace vardo

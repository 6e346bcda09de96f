#include "textio/free_form_halves.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/helper_threads.h"
#include "textio/byte_scan.h"
#include "textio/number_parsing.h"

namespace vardo {
namespace {

inline bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first byte from p that may end a token (below 0x21, a comma, slash or
// star), or end: the vector scan, then byte by byte over the last few.
inline const char* tokenRunEnd(const char* p, const char* end) {
  p = byte_scan::skipTokenRun(p, end);
  while (p < end && static_cast<unsigned char>(*p) > 0x20 && *p != ',' && *p != '/' && *p != '*') ++p;
  return p;
}

// One thread's share of takePlainRealsInHalves. A byte that is not plain is
// one that a read value by value gives its own meaning: a comma, slash,
// star, Ctrl-Z or other control byte.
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
    const int64_t fieldBytes = 13 + (*p == '-');
    const char* tokenEnd = nullptr;
    if (end - p > fieldBytes && isSeparator(p[fieldBytes]) && parseReal32FieldToken(p, p + fieldBytes, value)) {
      tokenEnd = p + fieldBytes;
    } else {
      tokenEnd = tokenRunEnd(p, end);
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
    p = tokenRunEnd(p, end);
  }
  return p;
}

// The second half, parsed on its own thread into a buffer of its own.
struct SecondHalf {
  const char* begin;
  const char* end;
  const char* readableEnd;
  int64_t most;
  float* values;
  PlainRun run;

  void take() { run = takePlainReals(begin, end, readableEnd, values, most); }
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

// A line start near `share` of the way through [begin, end), or null when
// there is none inside it.
const char* lineStartNear(const char* begin, const char* end, double share) {
  const char* near = begin + static_cast<int64_t>(static_cast<double>(end - begin) * share);
  const void* lineEnd = std::memchr(near, '\n', static_cast<size_t>(end - near));
  if (lineEnd == nullptr) return nullptr;
  const char* next = static_cast<const char*>(lineEnd) + 1;
  return next < end ? next : nullptr;
}

}  // namespace

PlainRun takePlainRealsInHalves(const char* begin, const char* end, const char* readableEnd, float* out,
                                int64_t most, int64_t twoHalvesFromBytes, const Meanwhile& meanwhile,
                                HalvesBuffer* buffer) {
  const bool twoHalves = end - begin >= twoHalvesFromBytes && most >= 2 && std::thread::hardware_concurrency() > 1;
  // With other work for this thread the second thread takes more.
  const char* split = twoHalves ? lineStartNear(begin, end, meanwhile ? 0.4 : 0.5) : nullptr;

  SecondHalf second{split, end, readableEnd, most, nullptr, {}};
  HalvesBuffer own;
  HalvesBuffer& values = buffer != nullptr ? *buffer : own;
  std::thread helper;
  platform::JoinAtEnd joinHelper{helper};  // `meanwhile` may end the call at a failure
  if (split != nullptr) {
    // At most one value for every two bytes; pages of the buffer that are
    // never written are never touched.
    second.most = std::min<int64_t>(most, (end - split) / 2 + 1);
    if (values.capacity < second.most) {
      values.values.reset(new (std::nothrow) float[static_cast<size_t>(second.most)]);
      values.capacity = values.values ? second.most : 0;
    }
    second.values = values.values.get();
    if (second.values != nullptr) {
      try {
        helper = platform::startHelperThread([&second] { second.take(); });
      } catch (const std::system_error&) {
        second.values = nullptr;
      }
    }
    if (second.values == nullptr) split = nullptr;
  }

  if (meanwhile) meanwhile();
  PlainRun run = takePlainReals(begin, split != nullptr ? split : end, readableEnd, out, most);
  if (helper.joinable()) helper.join();
  if (split != nullptr && run.reachedEnd) {
    // The first half ended at the cut with room left: the second half's
    // values follow on.
    run.reachedEnd = false;
    const int64_t used = std::min(second.run.values, most - run.values);
    std::memcpy(out + run.values, second.values, static_cast<size_t>(used) * sizeof(float));
    run.values += used;
    if (used == second.run.values) {
      run.reachedEnd = second.run.reachedEnd;
      if (used > 0) run.resume = second.run.resume;
    } else {
      run.resume = afterPlainTokens(split, end, used);
    }
  }
  return run;
}

ReadStatus takeReal32Values(TokenScanner& scanner, float* out, int64_t count, int64_t& taken,
                            int64_t twoHalvesFromBytes) {
  taken = 0;
  if (count > 0 && !scanner.slashSeen && scanner.repeatLeft == 0) {
    const PlainRun run =
        takePlainRealsInHalves(scanner.cursor, scanner.dataEnd, scanner.textEnd, out, count, twoHalvesFromBytes);
    taken = run.values;
    continueAt(scanner, run.resume, run.values);
  }
  return takeOneByOne(scanner, out, count, taken);
}

}  // namespace vardo

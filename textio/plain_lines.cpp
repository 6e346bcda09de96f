#include "textio/plain_lines.h"

#include <bit>
#include <cstring>

#include "textio/byte_scan.h"
#include "textio/free_form_reader.h"

namespace vardo {
namespace {

constexpr int kChunk = 64;

// What the 64 bytes at p are, a bit per byte (byte i is bit i).
struct ChunkBytes {
  uint64_t blank = 0;     // space, tab, CR
  uint64_t lineFeed = 0;
  uint64_t special = 0;   // comma, slash, star: not a plain line
};

ChunkBytes classify(const char* p) {
  ChunkBytes chunk;
#if defined(__SSE2__)
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = byte_scan::load16(p + 16 * i);
    // A bit per byte of the 16 that is one of the characters.
    const auto anyOf = [&](auto... characters) {
      return uint64_t{(byte_scan::equalBytes(bytes, characters) | ...)} << (16 * i);
    };
    chunk.blank |= anyOf(' ', '\t', '\r');
    chunk.lineFeed |= anyOf('\n');
    chunk.special |= anyOf(',', '/', '*');
  }
#else
  for (int i = 0; i < kChunk; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    switch (p[i]) {
      case ' ': case '\t': case '\r': chunk.blank |= bit; break;
      case '\n': chunk.lineFeed |= bit; break;
      case ',': case '/': case '*': chunk.special |= bit; break;
      default: break;
    }
  }
#endif
  return chunk;
}

}  // namespace

size_t splitPlainLine(std::string_view text, PlainToken* tokens, int count) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  if (begin == end || isEndOfDataLine(begin, end)) return 0;
  int starts = 0;
  int ends = 0;
  uint64_t inToken = 0;  // 1 when the byte before the chunk belongs to a token
  for (const char* at = begin; at < end; at += kChunk) {
    // The last bytes of the text are looked at in a copy, blanks after them.
    char padded[kChunk];
    const char* bytes = at;
    uint64_t inText = ~uint64_t{0};
    if (end - at < kChunk) {
      const size_t left = static_cast<size_t>(end - at);
      std::memset(padded, ' ', sizeof padded);
      std::memcpy(padded, at, left);
      bytes = padded;
      inText = (uint64_t{1} << left) - 1;
    }
    const ChunkBytes chunk = classify(bytes);
    const uint64_t lineFeed = chunk.lineFeed & inText;
    const uint64_t lineEnd = lineFeed & (0 - lineFeed);  // the first LF, or none
    const uint64_t line = lineEnd != 0 ? lineEnd | (lineEnd - 1) : ~uint64_t{0};
    if ((chunk.special & line) != 0) return 0;
    const uint64_t token = ~(chunk.blank | chunk.lineFeed) & line;
    const uint64_t before = (token << 1) | inToken;
    for (uint64_t bits = token & ~before; bits != 0; bits &= bits - 1) {
      if (starts == count) return 0;  // a value more than the read wants
      tokens[starts++].begin = at + std::countr_zero(bits);
    }
    for (uint64_t bits = before & ~token & line; bits != 0; bits &= bits - 1) {
      tokens[ends++].end = at + std::countr_zero(bits);
    }
    if (lineEnd != 0) {
      if (starts != count) return 0;
      return static_cast<size_t>(at - begin) + static_cast<size_t>(std::countr_zero(lineEnd)) + 1;
    }
    inToken = token >> 63;
  }
  return 0;  // the text ends without a line end
}

}  // namespace vardo

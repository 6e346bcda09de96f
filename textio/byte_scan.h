// Word- and vector-at-a-time scans over free-form text, shared by the
// statement reader and the bulk read of plain reals.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vardo::byte_scan {

// Eight bytes at a time: where the word-at-a-time tests below look.
inline uint64_t load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
inline constexpr uint64_t kOnes = 0x0101010101010101u;
inline constexpr uint64_t kHighBits = 0x8080808080808080u;
// The high bit of the first zero byte of word is set, and none before it.
inline uint64_t zeroBytes(uint64_t word) { return (word - kOnes) & ~word & kHighBits; }
inline int firstFlaggedByte(uint64_t flags) { return __builtin_ctzll(flags) / 8; }

#if defined(__SSE2__)
// Sixteen bytes at a time where the processor has 16-byte compares (every
// x86-64 one): a bit per byte.
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned equalBytes(__m128i bytes, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}
#endif

// Skips whole runs of blanks sixteen or eight bytes at a time.
inline const char* skipBlankRun(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    unsigned other = ~equalBytes(load16(p), ' ') & 0xFFFFu;
    if (other != 0) return p + __builtin_ctz(other);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    uint64_t other = load8(p) ^ (kOnes * ' ');
    if (other != 0) return p + firstFlaggedByte(other);
    p += 8;
  }
  return p;
}

// Moves to the first byte that may end a token or hold a star: a byte below
// 0x21, a comma, a slash or a star. The caller decides what it is.
inline const char* skipTokenRun(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i bytes = load16(p);
    // 0xFF where the byte is 0x21 or above (unsigned).
    __m128i printable = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x21)), bytes);
    unsigned flags = (~static_cast<unsigned>(_mm_movemask_epi8(printable)) & 0xFFFFu) |
                     equalBytes(bytes, ',') | equalBytes(bytes, '/') | equalBytes(bytes, '*');
    if (flags != 0) return p + __builtin_ctz(flags);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    uint64_t word = load8(p);
    uint64_t flags = ((word - kOnes * 0x21) & ~word & kHighBits) | zeroBytes(word ^ (kOnes * ',')) |
                     zeroBytes(word ^ (kOnes * '/')) | zeroBytes(word ^ (kOnes * '*'));
    if (flags != 0) return p + firstFlaggedByte(flags);
    p += 8;
  }
  return p;
}

}  // namespace vardo::byte_scan

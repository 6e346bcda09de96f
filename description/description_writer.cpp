#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "datafiles/fixed_layout_channels.h"
#include "datafiles/free_form_channels.h"
#include "textio/number_formatting.h"
#include "textio/failure.h"
#include "textio/number_lines.h"

namespace vardo {
namespace {

// The bits that make a value count: all of an integer's, all but the sign
// of a real's (-0.0 is equal to 0.0; a NaN is not).
inline uint32_t countingBits(int32_t value) { return static_cast<uint32_t>(value); }
inline uint32_t countingBits(float value) { return std::bit_cast<uint32_t>(value) & 0x7FFFFFFFu; }

template <class T>
void orCountingBits(const T* __restrict values, int64_t count, uint32_t* __restrict any) {
  for (int64_t i = 0; i < count; ++i) any[i] |= countingBits(values[i]);
}

// 64 words as the bits of one, bit i set where word i is not 0.
uint64_t nonzeroBits(const uint32_t* words) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int sixteen = 0; sixteen < 4; ++sixteen) {
    const __m128i* at = reinterpret_cast<const __m128i*>(words + 16 * sixteen);
    // 0xFF bytes where a word is 0, in the words' order.
    const __m128i low = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(at), zero),
                                        _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), zero));
    const __m128i high = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(at + 2), zero),
                                         _mm_cmpeq_epi32(_mm_loadu_si128(at + 3), zero));
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
    bits |= static_cast<uint64_t>(~zeros & 0xFFFFu) << (16 * sixteen);
  }
#else
  for (int i = 0; i < 64; ++i) bits |= static_cast<uint64_t>(words[i] != 0) << i;
#endif
  return bits;
}

// Which nodes get a line, one bit per node (row r from 0 is bit r % 64 of
// word r / 64): a code line when any of its codes is not 0 (so that no fixed
// degree of freedom becomes free in the next stage), a value line when any
// of its values is not equal to 0.0 (as nodeHasValues). Found 64 rows at a
// time column by column: a column of a table lies in one piece, so the
// table is read once, front to back, and only the nodes with a line are
// visited afterwards.
template <class T>
void markNonzeroRows(const Table<T>& table, Table<uint64_t>& marks) {
  const int64_t rows = table.rows;
  createTable(marks, (rows + 63) / 64, 1);
  for (int64_t first = 0; first < rows; first += 64) {
    uint32_t any[64] = {};
    const int64_t count = std::min<int64_t>(64, rows - first);
    for (int64_t column = 0; column < table.columns; ++column) {
      const T* values = table.data + column * rows + first;
      if (count == 64) {
        orCountingBits(values, 64, any);  // a fixed count: the loop is unrolled
      } else {
        orCountingBits(values, count, any);
      }
    }
    marks.data[first / 64] = nonzeroBits(any);
  }
}

bool writesValueLines(const ProblemDescription& p) { return p.valueLineCount > 0; }

int64_t markedCount(const Table<uint64_t>& marks) {
  int64_t count = 0;
  for (int64_t word = 0; word < marks.rows; ++word) count += std::popcount(marks.data[word]);
  return count;
}

constexpr int fieldWidthOf(int32_t) { return kInt32FieldWidth; }
constexpr int fieldWidthOf(float) { return kReal32FieldWidth; }

// The lines of a row too long for the buffer (a huge dofPerNode), made and
// handed to the channel in pieces of the buffer's size.
template <class T>
void writeRowInPieces(const Table<T>& table, int64_t row, int32_t channel, char* start, size_t bytes) {
  constexpr int width = fieldWidthOf(T{});
  const int64_t piece = static_cast<int64_t>(bytes / numberLinesBytes(1, width));
  NumberLinesPlace place;
  char* out = beginNumberLines(start, static_cast<int32_t>(row + 1), place);
  for (int64_t column = 0; column < table.columns; column += piece) {
    const int64_t count = std::min(piece, table.columns - column);
    if (static_cast<size_t>(start + bytes - out) < numberLinesBytes(count, width)) {
      writeText(channel, std::string_view(start, static_cast<size_t>(out - start)));
      out = start;
    }
    out = addToNumberLines(out, place, table.data + column * table.rows + row, count, table.rows);
  }
  out = endNumberLines(out);
  writeText(channel, std::string_view(start, static_cast<size_t>(out - start)));
}

// The lines of one table's marked nodes, each the node index and its row,
// gathered in a buffer of many lines and handed to the channel in pieces.
// The buffer has a fixed size, whatever the row's length: a row that does
// not fit is written in pieces of it. The marked rows lie far apart in a
// large table: the values of a batch of them are asked for from memory at
// once, before the first line of the batch is formatted, so that the waits
// for memory overlap.
template <class T>
void writeNodeRows(const Table<T>& table, const Table<uint64_t>& marks, int32_t channel) {
  constexpr size_t kGatherBytes = size_t{64} << 10;
  constexpr int kBatchRows = 32;
  constexpr int64_t kPrefetchColumns = 8;
  const size_t lineBytes = numberLinesBytes(table.columns, fieldWidthOf(T{}));
  const bool rowsInPieces = lineBytes > kGatherBytes;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kGatherBytes]);
  if (!buffer) failRun(kInsufficientMemory);
  char* const start = buffer.get();
  char* const end = start + kGatherBytes;
  char* out = start;
  int64_t batch[kBatchRows];
  int batchRows = 0;
  auto writeBatch = [&] {
    for (int i = 0; i < batchRows; ++i) {
      for (int64_t column = 0; column < std::min(table.columns, kPrefetchColumns); ++column) {
        __builtin_prefetch(table.data + column * table.rows + batch[i]);
      }
    }
    for (int i = 0; i < batchRows; ++i) {
      const int64_t row = batch[i];
      if (rowsInPieces) {
        writeRowInPieces(table, row, channel, start, kGatherBytes);
        continue;
      }
      if (static_cast<size_t>(end - out) < lineBytes) {
        writeText(channel, std::string_view(start, static_cast<size_t>(out - start)));
        out = start;
      }
      out = putNumberLines(out, static_cast<int32_t>(row + 1), table.data + row, table.columns, table.rows);
    }
    batchRows = 0;
  };
  for (int64_t word = 0; word < marks.rows; ++word) {
    for (uint64_t bits = marks.data[word]; bits != 0; bits &= bits - 1) {
      batch[batchRows++] = word * 64 + std::countr_zero(bits);
      if (batchRows == kBatchRows) writeBatch();
    }
  }
  writeBatch();
  if (out != start) writeText(channel, std::string_view(start, static_cast<size_t>(out - start)));
}

int32_t countAsWritten(int32_t countRead, int64_t linesWritten) {
  int64_t announced = countRead < 0 ? 0 : countRead;
  return announced == linesWritten ? countRead : static_cast<int32_t>(linesWritten);
}

}  // namespace

void writeProblemDescription(const ProblemDescription& p, int32_t channel) {
  openChannel(channel, kDescriptionFileName, "OLD");

  Table<uint64_t> withCodes;
  Table<uint64_t> withValues;
  markNonzeroRows(p.nodeCodes, withCodes);
  if (writesValueLines(p)) markNonzeroRows(p.nodeValues, withValues);

  FreeFormWrite write;
  beginFreeFormWrite(write, channel);
  for (int32_t value : {p.nodeCount, countAsWritten(p.codeLineCount, markedCount(withCodes)),
                        countAsWritten(p.valueLineCount, markedCount(withValues)), p.headerInt4,
                        p.dofPerNode, p.slotsPerNode, p.headerInt7}) {
    writeValue(write, value);
  }
  endFreeFormWrite(write);

  writeNodeRows(p.nodeCodes, withCodes, channel);
  if (writesValueLines(p)) writeNodeRows(p.nodeValues, withValues, channel);
  releaseTable(withCodes);
  releaseTable(withValues);

  beginFreeFormWrite(write, channel);
  for (int32_t value : p.controlInts) writeValue(write, value);
  endFreeFormWrite(write);

  beginFreeFormWrite(write, channel);
  for (const auto* group : {&p.tableReals1, &p.tableReals2, &p.tableReals3, &p.tableReals4,
                            &p.tableReals5, &p.tableReals6}) {
    for (float value : *group) writeValue(write, value);
  }
  for (int32_t value : p.tableInts) writeValue(write, value);
  endFreeFormWrite(write);

  beginFreeFormWrite(write, channel);
  writeValue(write, p.paramInt1);
  writeValue(write, p.paramReal1);
  writeValue(write, p.paramInt2);
  writeValue(write, p.paramInt3);
  writeValue(write, p.paramInt4);
  writeValue(write, p.paramReal2);
  endFreeFormWrite(write);

  beginFreeFormWrite(write, channel);
  writeValue(write, p.equationCount);
  endFreeFormWrite(write);

  beginFreeFormWrite(write, channel);
  for (int32_t value : p.loadHeader) writeValue(write, value);
  writeValue(write, p.bmax);
  writeValue(write, p.stepReal);
  writeValue(write, p.stepInt);
  endFreeFormWrite(write);

  for (const auto* text : {&p.text1, &p.text2, &p.text3}) {
    fixedLayoutWrite(channel, Layout::stringLine, {std::string_view(text->data(), text->size())});
  }
  for (const auto* label : {&p.label1, &p.label2, &p.label3, &p.label4}) {
    fixedLayoutWrite(channel, Layout::stringLine, {std::string_view(label->data(), label->size())});
  }

  closeChannel(channel);
}

}  // namespace vardo

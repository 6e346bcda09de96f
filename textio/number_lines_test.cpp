// The lines of a node row formatted straight into memory are those of the
// statement writer, field for field and break for break.
#include "textio/number_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "textio/free_form_writer.h"
#include "textio/number_formatting.h"

namespace vardo {
namespace {

constexpr int32_t kAnyChannel = 2;

template <class T>
std::string throughStatement(int32_t first, const std::vector<T>& row) {
  FreeFormWrite w;
  beginFreeFormWrite(w, kAnyChannel);
  writeValue(w, first);
  for (T value : row) writeValue(w, value);
  return std::string(finishFreeFormLines(w));
}

// The row stored stride apart (as a column of a table holds it), with a
// guard of bytes after the room that must stay untouched.
template <class T>
std::string throughLines(int32_t first, const std::vector<T>& row, int64_t stride, int width) {
  std::vector<T> spread(row.size() * static_cast<size_t>(stride) + 1);
  for (size_t i = 0; i < row.size(); ++i) spread[i * static_cast<size_t>(stride)] = row[i];
  const size_t room = numberLinesBytes(static_cast<int64_t>(row.size()), width);
  std::string out(room + 8, '#');
  char* end = putNumberLines(out.data(), first, spread.data(), static_cast<int64_t>(row.size()), stride);
  EXPECT_LE(static_cast<size_t>(end - out.data()), room);
  EXPECT_EQ(out.substr(room), "########");
  return out.substr(0, static_cast<size_t>(end - out.data()));
}

TEST(NumberLines, SameAsTheStatementWriter) {
  constexpr int32_t kLow = std::numeric_limits<int32_t>::min();
  constexpr int32_t kHigh = std::numeric_limits<int32_t>::max();
  const std::vector<std::vector<int32_t>> integerRows = {
      {}, {0}, {1, 0, 1}, {kLow, kHigh, -1}, {-7, 10, 99, 100, 12345678, -100000000},
      std::vector<int32_t>(30, kLow),  // full lines of the widest field
  };
  for (int32_t first : {1, 42, kHigh, kLow}) {
    for (const auto& row : integerRows) {
      for (int64_t stride : {1, 3}) {
        EXPECT_EQ(throughLines(first, row, stride, kInt32FieldWidth), throughStatement(first, row))
            << first << " with " << row.size() << " codes, stride " << stride;
      }
    }
  }

  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<float>> realRows = {
      {}, {0.0f}, {-0.0f, 0.0f, 2.8784102e3f}, {std::nanf(""), inf, -inf},
      // fixed form, exponent form, the edges between them and rounding up
      // into the next decade
      {0.1f, 0.09999999f, 9999999.0f, 9999999.5f, 1.0e7f, -123456.7f, 0.5f},
      {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
       std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), -1.0e-30f},
      std::vector<float>(31, -3.4e38f),  // wraps after every five fields
  };
  for (int32_t first : {1, 999999, kLow}) {
    for (const auto& row : realRows) {
      for (int64_t stride : {1, 1000}) {
        EXPECT_EQ(throughLines(first, row, stride, kReal32FieldWidth), throughStatement(first, row))
            << first << " with " << row.size() << " values, stride " << stride;
      }
    }
  }
}

// The row in pieces of `piece` values, each given only the room that
// numberLinesBytes promises for it.
template <class T>
std::string inPieces(int32_t first, const std::vector<T>& row, int64_t piece, int width) {
  NumberLinesPlace place;
  std::string out(numberLinesBytes(0, width), '#');
  out.resize(static_cast<size_t>(beginNumberLines(out.data(), first, place) - out.data()));
  for (size_t at = 0; at < row.size(); at += static_cast<size_t>(piece)) {
    const int64_t count = std::min<int64_t>(piece, static_cast<int64_t>(row.size() - at));
    const size_t room = numberLinesBytes(count, width);
    std::string part(room + 8, '#');
    char* end = addToNumberLines(part.data(), place, row.data() + at, count, 1);
    EXPECT_LE(static_cast<size_t>(end - part.data()), room);
    EXPECT_EQ(part.substr(room), "########");
    out += part.substr(0, static_cast<size_t>(end - part.data()));
  }
  std::string last(2, '#');
  last.resize(static_cast<size_t>(endNumberLines(last.data()) - last.data()));
  return out + last;
}

TEST(NumberLines, InPiecesTheSameAsWhole) {
  std::vector<int32_t> codes(1000);
  std::vector<float> values(1000);
  for (size_t i = 0; i < codes.size(); ++i) {
    codes[i] = static_cast<int32_t>(i * 7919 % 20011) - 10000;
    values[i] = static_cast<float>(codes[i]) / 3.0f;
  }
  // Pieces that end inside a line, at its end, and past the row.
  for (int64_t piece : {1, 4, 5, 6, 7, 333, 1000, 5000}) {
    EXPECT_EQ(inPieces(17, codes, piece, kInt32FieldWidth), throughLines(17, codes, 1, kInt32FieldWidth)) << piece;
    EXPECT_EQ(inPieces(17, values, piece, kReal32FieldWidth), throughLines(17, values, 1, kReal32FieldWidth))
        << piece;
  }
}

}  // namespace
}  // namespace vardo

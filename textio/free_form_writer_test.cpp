// The lines of a free-form write, built in memory.
#include "textio/free_form_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace vardo {
namespace {

// The lines are only built here, never handed to a channel.
constexpr int32_t kAnyChannel = 2;

// Splits the statement's text at CR LF; fails when a line lacks it.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // EXPECT_NE does not leave the function, so the break below is needed: npos + 2 wraps round to
    // 1, and the search would start again near the front without end.
    EXPECT_NE(end, std::string_view::npos) << "a line without CR LF";
    if (end == std::string_view::npos) break;
    // Copied, because the view points into the write's own buffer, which the next
    // beginFreeFormWrite clears.
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<size_t> lengthsOf(const std::vector<std::string>& lines) {
  std::vector<size_t> lengths;
  for (const auto& line : lines) lengths.push_back(line.size());
  return lengths;
}

// Five real32 fields of 15 columns make 75, and a sixth would pass 80. The 30 reals fill six such
// lines; with 5 columns left, the int32 fields of 12 start a seventh, 60 long.
TEST(FreeFormLines, FieldsFillLinesOfEightyColumns) {
  FreeFormWrite w;
  beginFreeFormWrite(w, kAnyChannel);
  for (int i = 0; i < 30; ++i) writeValue(w, 1.5f);
  for (int i = 0; i < 5; ++i) writeValue(w, int32_t{7});
  EXPECT_EQ(lengthsOf(linesOf(finishFreeFormLines(w))), (std::vector<size_t>{75, 75, 75, 75, 75, 75, 60}));

  // Four int32 and two real32 fields take 48 + 30 = 78 columns, so the last 5 moves to a new line.
  beginFreeFormWrite(w, kAnyChannel);
  for (int32_t v : {1, 2, 3, 4}) writeValue(w, v);
  writeValue(w, 2.0f);
  writeValue(w, 3.0f);
  writeValue(w, int32_t{5});
  auto lines = linesOf(finishFreeFormLines(w));
  EXPECT_EQ(lengthsOf(lines), (std::vector<size_t>{78, 12}));
  EXPECT_EQ(lines[0],
            "           1           2           3           4   2.000000       3.000000    ");
  EXPECT_EQ(lines[1], "           5");

  beginFreeFormWrite(w, kAnyChannel);
  for (int32_t v = 1; v <= 7; ++v) writeValue(w, v);
  EXPECT_EQ(lengthsOf(linesOf(finishFreeFormLines(w))), (std::vector<size_t>{72, 12}));
}

// A text gets one blank before it at the start of a line or after a number, and none after another
// text.
TEST(FreeFormLines, TextBlanks) {
  struct Case {
    const char* name;
    void (*fill)(FreeFormWrite&);
    const char* text;
  };
  const Case cases[] = {
      {"the BMAX line",
       [](FreeFormWrite& w) {
         writeValue(w, std::string_view(" BMAX ="));
         writeValue(w, 1234.5f);
       },
       "  BMAX =   1234.500    \r\n"},
      {"text after a number, then text after text",
       [](FreeFormWrite& w) {
         writeValue(w, std::string_view(" Eroare de citire la 'M ="));
         writeValue(w, int32_t{12});
         writeValue(w, std::string_view("'"));
         writeValue(w, std::string_view("x "));
       },
       "  Eroare de citire la 'M =          12 'x \r\n"},
      {"no values", [](FreeFormWrite&) {}, " \r\n"},
      {"a text too long for what is left begins a new line",
       [](FreeFormWrite& w) {
         for (int i = 0; i < 5; ++i) writeValue(w, 1.0f);
         // The line stands at 75; a blank and six letters would make 82, so the text goes whole to
         // the next line, with the blank first.
         writeValue(w, std::string_view("abcdef"));
       },
       "   1.000000       1.000000       1.000000       1.000000       1.000000    \r\n abcdef\r\n"},
  };
  for (const auto& c : cases) {
    FreeFormWrite w;
    beginFreeFormWrite(w, kAnyChannel);
    c.fill(w);
    EXPECT_EQ(finishFreeFormLines(w), c.text) << c.name;
  }
}

}  // namespace
}  // namespace vardo

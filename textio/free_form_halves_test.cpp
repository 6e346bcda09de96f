// The two-thread read of a run of reals against the same read value by
// value, with the size from which the text is split lowered to a byte, on
// texts that put every rule of the scanner in either half or at the cut.
#include "textio/free_form_halves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vardo {
namespace {

struct Outcome {
  ReadStatus status;
  int64_t taken;
  std::vector<uint32_t> bits;  // of every target, so that NaNs and signs compare
  size_t scanned;
  bool slashSeen;
};

std::vector<uint32_t> bitsOf(const std::vector<float>& values) {
  std::vector<uint32_t> bits(values.size());
  std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
  return bits;
}

Outcome oneByOne(const std::string& text, int64_t count) {
  TokenScanner scanner;
  startScan(scanner, text);
  std::vector<float> out(static_cast<size_t>(count), -7.0f);
  ReadStatus status = ReadStatus::ok;
  int64_t taken = 0;
  while (taken < count && !scanner.slashSeen) {
    status = takeValue(scanner, out[static_cast<size_t>(taken)]);
    ++taken;
    if (status != ReadStatus::ok) break;
  }
  return {status, taken, bitsOf(out), scannedBytes(scanner), scanner.slashSeen};
}

Outcome inHalves(const std::string& text, int64_t count) {
  TokenScanner scanner;
  startScan(scanner, text);
  std::vector<float> out(static_cast<size_t>(count), -7.0f);
  int64_t taken = 0;
  ReadStatus status = takeReal32Values(scanner, out.data(), count, taken, 1);
  return {status, taken, bitsOf(out), scannedBytes(scanner), scanner.slashSeen};
}

// Lines of plain values, with `odd` put on line `at` (0: the first).
std::string linesWith(int lines, int at, const std::string& odd) {
  std::string text;
  for (int line = 0; line < lines; ++line) {
    text += line == at ? odd : std::to_string(line) + ".5  -" + std::to_string(line) + "e-3\t7";
    text += line % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

TEST(FreeFormHalves, EveryRuleGivesWhatAReadValueByValueGives) {
  const std::string odd[] = {
      "1.0 2.0 3.0",         // plain: both halves taken in parallel
      "1.0, 2.0",            // a comma
      "1.0,,2.0",            // a null value
      "3*4.25 1",            // a repeat form
      "2* 1",                // a repeat of nulls
      "1.0 / 9 9",           // a slash ends the read
      "1.0 x 2.0",           // not a number: 59
      "1e99 2",              // out of range: 64
      "\x1a",                // a Ctrl-Z line ends the data
      "4\x1a 5",             // a Ctrl-Z byte inside a line is no end
      "  ",                  // a line of blanks
      "",                    // an empty line
      "\v1.5",               // a control byte in a token
      "T F",                 // words
  };
  for (const std::string& o : odd) {
    for (int at : {0, 5, 9, 10, 11, 19}) {
      const std::string text = linesWith(20, at, o);
      for (int64_t count : {1, 2, 10, 29, 30, 31, 45, 59, 60, 61, 80}) {
        SCOPED_TRACE("odd line '" + o + "' at " + std::to_string(at) + ", count " + std::to_string(count));
        const Outcome expected = oneByOne(text, count);
        const Outcome got = inHalves(text, count);
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(got.taken, expected.taken);
        // After a status that ends the read, the targets past the value it
        // failed at are not looked at (the run ends there).
        const size_t compared = expected.status == ReadStatus::ok ? expected.bits.size()
                                                                  : static_cast<size_t>(expected.taken);
        EXPECT_TRUE(std::equal(expected.bits.begin(), expected.bits.begin() + compared, got.bits.begin()));
        EXPECT_EQ(got.scanned, expected.scanned);
        EXPECT_EQ(got.slashSeen, expected.slashSeen);
      }
    }
  }
}

TEST(FreeFormHalves, AReadThatBeginsInsideTheTextGoesOnFromItsPlace) {
  // The header of a load file is read first; the reals follow on its line.
  const std::string text = "3 0 0 0 1.5\n" + linesWith(40, -1, "");
  for (int64_t count : {1, 50, 119, 120, 121}) {
    SCOPED_TRACE(count);
    auto run = [&](bool halves) {
      TokenScanner scanner;
      startScan(scanner, text);
      int32_t header[4];
      for (int32_t& h : header) EXPECT_EQ(takeValue(scanner, h), ReadStatus::ok);
      std::vector<float> out(static_cast<size_t>(count));
      int64_t taken = 0;
      ReadStatus status = ReadStatus::ok;
      if (halves) {
        status = takeReal32Values(scanner, out.data(), count, taken, 1);
      } else {
        for (; taken < count && status == ReadStatus::ok; ++taken) status = takeValue(scanner, out[taken]);
      }
      return Outcome{status, taken, bitsOf(out), scannedBytes(scanner), scanner.slashSeen};
    };
    const Outcome expected = run(false);
    const Outcome got = run(true);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(got.bits, expected.bits);
    EXPECT_EQ(got.scanned, expected.scanned);
  }
}

}  // namespace
}  // namespace vardo

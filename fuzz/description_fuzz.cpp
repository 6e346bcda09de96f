// The reader of COMNEL.DAT on arbitrary text: it accepts the text or fails
// with a numbered report; whatever it accepts the writer writes, and the
// reader reads that back to the same description (integers and texts at
// once, reals after one round, which settles their decimal rounding). A
// reader that hears every fault comes to the same description, faults and
// notes with the fast way for plain node lines as without it.
#include <cstring>
#include <vector>

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "description/description_reading.h"
#include "fuzz/harness.h"
#include "textio/failure_end.h"

using namespace vardo;
using namespace vardo::fuzzing;

namespace {

bool sameReal(float a, float b, bool exact) {
  return exact ? std::memcmp(&a, &b, sizeof a) == 0 : true;
}

template <class T>
bool sameTable(const Table<T>& a, const Table<T>& b, bool exact) {
  if (a.rows != b.rows || a.columns != b.columns) return false;
  for (int64_t i = 0; i < a.size(); ++i) {
    if constexpr (std::is_same_v<T, float>) {
      if (exact ? !sameReal(a.data[i], b.data[i], true) : ((a.data[i] == 0.0f) != (b.data[i] == 0.0f)))
        return false;
    } else if (a.data[i] != b.data[i]) {
      return false;
    }
  }
  return true;
}

template <size_t N>
bool sameReals(const std::array<float, N>& a, const std::array<float, N>& b, bool exact) {
  for (size_t i = 0; i < N; ++i)
    if (!sameReal(a[i], b[i], exact)) return false;
  return true;
}

// Compares two descriptions. The line counts of a description as read may
// differ from the lines the writer writes (it writes the lines it has); once
// written and read back they are settled, so they are compared on the second
// round (exactReals), and the node tables on both.
void expectSame(const ProblemDescription& a, const ProblemDescription& b, bool exactReals) {
  const bool countsDiffer =
      exactReals && (a.codeLineCount != b.codeLineCount || a.valueLineCount != b.valueLineCount);
  if (a.nodeCount != b.nodeCount || countsDiffer || a.headerInt4 != b.headerInt4 ||
      a.dofPerNode != b.dofPerNode || a.slotsPerNode != b.slotsPerNode || a.headerInt7 != b.headerInt7)
    propertyBroken("header line differs");
  if (!sameTable(a.nodeCodes, b.nodeCodes, true)) propertyBroken("node codes differ");
  if (!sameTable(a.nodeValues, b.nodeValues, exactReals)) propertyBroken("node values differ");
  if (a.controlInts != b.controlInts || a.tableInts != b.tableInts || a.paramInt1 != b.paramInt1 ||
      a.paramInt2 != b.paramInt2 || a.paramInt3 != b.paramInt3 || a.paramInt4 != b.paramInt4 ||
      a.equationCount != b.equationCount || a.loadHeader != b.loadHeader || a.stepInt != b.stepInt)
    propertyBroken("carried integers differ");
  bool reals = sameReals(a.tableReals1, b.tableReals1, exactReals) &&
               sameReals(a.tableReals2, b.tableReals2, exactReals) &&
               sameReals(a.tableReals3, b.tableReals3, exactReals) &&
               sameReals(a.tableReals4, b.tableReals4, exactReals) &&
               sameReals(a.tableReals5, b.tableReals5, exactReals) &&
               sameReals(a.tableReals6, b.tableReals6, exactReals) &&
               sameReal(a.paramReal1, b.paramReal1, exactReals) &&
               sameReal(a.paramReal2, b.paramReal2, exactReals) && sameReal(a.bmax, b.bmax, exactReals) &&
               sameReal(a.stepReal, b.stepReal, exactReals);
  if (!reals) propertyBroken("carried reals differ");
  if (a.text1 != b.text1 || a.text2 != b.text2 || a.text3 != b.text3 || a.label1 != b.label1 ||
      a.label2 != b.label2 || a.label3 != b.label3 || a.label4 != b.label4)
    propertyBroken("text or label lines differ");
}

void readBack(ProblemDescription& from, ProblemDescription& into) {
  if (auto failure = failureOf([&] {
        writeProblemDescription(from, 2);
        readProblemDescription(into, 2);
        closeChannel(2);
      })) {
    propertyBroken("written description does not read back: " + failureText(*failure));
  }
}

// What a reader that goes on after faults hears and ends with.
struct Heard {
  std::vector<DescriptionFault> faults;
  std::vector<DescriptionNote> notes;
  int32_t failure = 0;  // a table refused (41, 179) ends the read
  bool ended = false;
  size_t textLeft = 0;
};

Heard readEveryGroup(ProblemDescription& problem, bool plainLines) {
  Heard heard;
  openChannel(2, "COMNEL.DAT", "OLD");
  DescriptionReading reading;
  reading.channel = 2;
  reading.plainLines = plainLines;
  reading.listener = &heard;
  reading.fault = [](const DescriptionFault& fault, void* to) { static_cast<Heard*>(to)->faults.push_back(fault); };
  reading.note = [](const DescriptionNote& note, void* to) { static_cast<Heard*>(to)->notes.push_back(note); };
  if (auto failure = failureOf([&] { readDescriptionGroups(problem, reading); })) {
    heard.failure = failure->number;
  }
  heard.ended = reading.ended;
  if (heard.failure == 0) heard.textLeft = remainingText(2).size();  // a failure closes the channels
  closeChannel(2);
  return heard;
}

void expectSameBothWays() {
  ProblemDescription fast, general;
  const Heard a = readEveryGroup(fast, true);
  const Heard b = readEveryGroup(general, false);
  if (a.failure != b.failure || a.ended != b.ended || a.textLeft != b.textLeft)
    propertyBroken("the fast way ends elsewhere than the general read");
  if (a.faults.size() != b.faults.size()) propertyBroken("the fast way hears other faults");
  for (size_t i = 0; i < a.faults.size(); ++i) {
    const DescriptionFault& x = a.faults[i];
    const DescriptionFault& y = b.faults[i];
    if (x.number != y.number || x.offset != y.offset || x.item != y.item || x.line != y.line ||
        x.value != y.value || x.node != y.node || x.detail1 != y.detail1 || x.detail2 != y.detail2)
      propertyBroken("the fast way hears other faults");
  }
  if (a.notes.size() != b.notes.size()) propertyBroken("the fast way hears other notes");
  for (size_t i = 0; i < a.notes.size(); ++i) {
    const DescriptionNote& x = a.notes[i];
    const DescriptionNote& y = b.notes[i];
    if (x.item != y.item || x.offset != y.offset || x.line != y.line || x.node != y.node ||
        x.length != y.length || x.leftOver != y.leftOver || x.integerWords != y.integerWords)
      propertyBroken("the fast way hears other notes");
  }
  if (a.failure == 0) expectSame(fast, general, true);
  releaseProblemTables(fast);
  releaseProblemTables(general);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpHarness();
  setTableAllocatorForTesting(&limitedCalloc);
  writeWholeFile("COMNEL.DAT", data, size);
  expectSameBothWays();
  ProblemDescription first, second, third;
  bool accepted = true;
  if (auto failure = failureOf([&] {
        readProblemDescription(first, 2);
        closeChannel(2);
      })) {
    expectReportAmong(*failure, {24, 41, 59, 64, 68, 179});
    accepted = false;
  }
  if (accepted) {
    readBack(first, second);
    expectSame(first, second, false);
    readBack(second, third);
    expectSame(second, third, true);
  }
  releaseProblemTables(first);
  releaseProblemTables(second);
  releaseProblemTables(third);
  return 0;
}

// COMNEL.DAT group by group. Each group is one free-form statement (or one
// line of text) read as the channel layer reads it; a fault is handed to the
// caller of the read, with its place, instead of ending the run here.
#include "description/description_reading.h"

#include <algorithm>
#include <type_traits>
#include <span>
#include <string_view>

#include "datafiles/channel.h"
#include "datafiles/fixed_layout_channels.h"
#include "description/description_file.h"
#include "textio/failure.h"
#include "textio/fixed_layout.h"
#include "textio/free_form_reader.h"
#include "textio/number_parsing.h"
#include "textio/plain_lines.h"

namespace vardo {
namespace {

bool isBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the unread text starts in the file (an empty rest may point
// anywhere).
size_t unreadOffset(const DescriptionReading& reading, std::string_view rest) {
  return reading.textBytes - rest.size();
}

// One group: a free-form statement that takes its values in order. After a
// fault it takes nothing more; the next group starts on the next line.
struct GroupRead {
  DescriptionReading& reading;
  DescriptionItem item;
  int64_t line = 0;
  TokenScanner scanner{};
  bool sound = true;
  int64_t value = 0;  // values asked for so far
  DescriptionNote note;

  GroupRead(DescriptionReading& r, DescriptionItem i, int64_t l = 0) : reading(r), item(i), line(l) {}

  size_t offsetOf(const char* p) const { return static_cast<size_t>(p - reading.text); }

  void fault(int32_t number, size_t offset, int64_t detail1 = 0, int64_t detail2 = 0) {
    sound = false;
    if (number == kEndOfFile) reading.ended = true;
    ++reading.faults;
    reading.fault({number, offset, item, line, value, note.node, detail1, detail2}, reading.listener);
  }

  bool begin() {
    const std::string_view rest = remainingText(reading.channel);
    if (!startScan(scanner, rest)) {
      fault(kEndOfFile, unreadOffset(reading, rest));
      return false;
    }
    const char* first = rest.data();
    while (first < scanner.textEnd && isBlankOrLineEnd(*first)) ++first;
    note.item = item;
    note.line = line;
    note.offset = offsetOf(first);
    return true;
  }

  template <class Value>
  void take(Value& target) {
    if (!sound || scanner.slashSeen) return;
    ++value;
    const char* before = scanner.cursor;
    const ReadStatus status = takeValue(scanner, target);
    if (status == ReadStatus::ok) {
      if constexpr (std::is_same_v<Value, int32_t>) {
        if (reading.note) {
          if (const char* word = integerWordTaken(scanner, before)) note.integerWords.push_back(offsetOf(word));
        }
      }
      return;
    }
    if (status == ReadStatus::endOfData) {
      fault(kEndOfFile, offsetOf(scanner.dataEnd));
      return;
    }
    while (before < scanner.textEnd && (isBlankOrLineEnd(*before) || *before == ',')) ++before;
    fault(failureOfReadStatus(status), offsetOf(before));
  }
  template <class Value>
  void take(Value* values, int64_t count) {
    for (int64_t i = 0; i < count; ++i) take(values[i]);
  }

  // The rest of the last line is discarded; a checker hears of values in it.
  void end() {
    if (reading.ended) return;
    if (reading.note && sound) {
      if (const char* left = valueLeftOnLine(scanner)) note.leftOver = offsetOf(left);
    }
    advanceText(reading.channel, scannedBytes(scanner));
    if (reading.note && sound) reading.note(note, reading.listener);
  }
};

inline bool parsePlain(const PlainToken& token, const char*, int32_t& value) {
  return parsePlainInt32(token, value);
}
inline bool parsePlain(const PlainToken& token, const char* readableEnd, float& value) {
  return parseReal32Token(token.begin, token.end, readableEnd, value) == ReadStatus::ok;
}

// A code or value line as nearly every file has it: the node index and its
// row alone on one plain line (plain_lines.h), every value sound and the
// index one of the nodes. Taken whole or not at all: false leaves the line
// to the general read, which meets whatever else it holds as it always has.
template <class T>
bool readPlainNodeRow(DescriptionReading& reading, DescriptionItem item, int64_t line, Table<T>& table,
                      int32_t& node) {
  constexpr int kMostValues = 32;
  if (!reading.plainLines || table.columns >= kMostValues) return false;
  const int count = 1 + static_cast<int>(table.columns);
  const std::string_view text = remainingText(reading.channel);
  PlainToken tokens[kMostValues];
  const size_t lineBytes = splitPlainLine(text, tokens, count);
  if (lineBytes == 0) return false;
  int32_t index = 0;
  if (!parsePlainInt32(tokens[0], index) || index < 1 || index > table.rows) return false;
  T row[kMostValues];
  const char* readableEnd = text.data() + text.size();
  for (int i = 1; i < count; ++i) {
    if (!parsePlain(tokens[i], readableEnd, row[i - 1])) return false;
  }
  node = index;
  for (int64_t dof = 1; dof <= table.columns; ++dof) table.at(node, dof) = row[dof - 1];
  advanceText(reading.channel, lineBytes);
  ++reading.plainLinesRead;
  if (reading.note) {
    DescriptionNote note;
    note.item = item;
    note.line = line;
    note.offset = static_cast<size_t>(tokens[0].begin - reading.text);
    note.node = node;
    reading.note(note, reading.listener);
  }
  return true;
}

// One code or value line: the node index, then that node's row. The row is
// chosen by the index that this same read has just stored.
template <class T>
void readNodeRow(DescriptionReading& reading, DescriptionItem item, int64_t line, Table<T>& table,
                 int32_t& node) {
  if (readPlainNodeRow(reading, item, line, table, node)) return;
  GroupRead group(reading, item, line);
  if (!group.begin()) return;
  group.take(node);
  group.note.node = node;
  // The index must name a node even where the row has no columns to fill.
  if (group.sound && !group.scanner.slashSeen) {
    if (node < 1 || node > table.rows) {
      group.fault(kNodeIndexOutOfRange, group.note.offset, node, table.rows);
    } else {
      for (int64_t dof = 1; dof <= table.columns; ++dof) group.take(table.at(node, dof));
    }
  }
  group.end();
}

void readTextLine(DescriptionReading& reading, DescriptionItem item, int64_t line, std::span<char> field) {
  const std::string_view rest = remainingText(reading.channel);
  const TextLine text = nextTextLine(rest);
  const size_t offset = unreadOffset(reading, rest);
  if (!text.present) {
    reading.ended = true;
    ++reading.faults;
    reading.fault({kEndOfFile, offset, item, line, 0, 0, 0, 0}, reading.listener);
    return;
  }
  fillTextItem(field, text.characters);
  advanceText(reading.channel, text.bytes);
  if (reading.note) {
    DescriptionNote note;
    note.item = item;
    note.offset = offset;
    note.line = line;
    note.length = text.characters.size();
    reading.note(note, reading.listener);
  }
}

// The header line: the counts. False when it fails.
bool readHeader(ProblemDescription& p, DescriptionReading& reading) {
  const std::string_view text = remainingText(reading.channel);
  reading.text = text.data();
  reading.textBytes = text.size();
  GroupRead header(reading, DescriptionItem::header);
  if (!header.begin()) return false;
  reading.headerAt = header.note.offset;
  for (int32_t* count : {&p.nodeCount, &p.codeLineCount, &p.valueLineCount, &p.headerInt4,
                         &p.dofPerNode, &p.slotsPerNode, &p.headerInt7}) {
    header.take(*count);
  }
  header.end();
  return header.sound;
}

// The lines of a table write one value per column each: fewer lines than
// a column has pages leave most of its pages unwritten.
TableFill fillByLines(int64_t lines, int64_t rows, size_t valueBytes) {
  constexpr int64_t kPageBytes = 4096;
  return lines * kPageBytes >= rows * static_cast<int64_t>(valueBytes) ? TableFill::whole : TableFill::sparse;
}

}  // namespace

void readDescriptionGroups(ProblemDescription& p, DescriptionReading& reading) {
  if (!readHeader(p, reading)) return;  // nothing after the header can be placed

  createTable(p.nodeCodes, p.nodeCount, p.dofPerNode, fillByLines(p.codeLineCount, p.nodeCount, 4));
  int32_t node = 0;
  for (int32_t line = 1; line <= p.codeLineCount && !reading.ended; ++line) {
    readNodeRow(reading, DescriptionItem::codeLine, line, p.nodeCodes, node);
  }
  if (reading.ended) return;
  createTable(p.nodeValues, p.nodeCount, p.dofPerNode, fillByLines(p.valueLineCount, p.nodeCount, 4));
  for (int32_t line = 1; line <= p.valueLineCount && !reading.ended; ++line) {
    readNodeRow(reading, DescriptionItem::valueLine, line, p.nodeValues, node);
  }

  auto group = [&](DescriptionItem item, auto&& takeValues) {
    if (reading.ended) return;
    GroupRead read(reading, item);
    if (!read.begin()) return;
    if (item == DescriptionItem::equationLine) reading.equationAt = read.note.offset;
    takeValues(read);
    read.end();
  };
  group(DescriptionItem::controlLine, [&](GroupRead& read) { read.take(p.controlInts.data(), 5); });
  group(DescriptionItem::tableLine, [&](GroupRead& read) {
    for (auto* reals : {&p.tableReals1, &p.tableReals2, &p.tableReals3, &p.tableReals4,
                        &p.tableReals5, &p.tableReals6}) {
      read.take(reals->data(), 5);
    }
    read.take(p.tableInts.data(), 5);
  });
  group(DescriptionItem::parameterLine, [&](GroupRead& read) {
    read.take(p.paramInt1);
    read.take(p.paramReal1);
    read.take(p.paramInt2);
    read.take(p.paramInt3);
    read.take(p.paramInt4);
    read.take(p.paramReal2);
  });
  group(DescriptionItem::equationLine, [&](GroupRead& read) { read.take(p.equationCount); });
  group(DescriptionItem::stepLine, [&](GroupRead& read) {
    read.take(p.loadHeader.data(), 4);
    read.take(p.bmax);
    read.take(p.stepReal);
    read.take(p.stepInt);
  });

  int64_t line = 1;
  for (auto* text : {&p.text1, &p.text2, &p.text3}) {
    if (reading.ended) return;
    readTextLine(reading, DescriptionItem::textLine, line++, std::span<char>(*text));
  }
  line = 1;
  for (auto* label : {&p.label1, &p.label2, &p.label3, &p.label4}) {
    if (reading.ended) return;
    readTextLine(reading, DescriptionItem::labelLine, line++, std::span<char>(*label));
  }
}

void checkEquationCount(const ProblemDescription& problem, int64_t freeDegrees,
                        DescriptionReading& reading) {
  if (std::max<int64_t>(problem.equationCount, 0) >= freeDegrees) return;
  ++reading.faults;
  reading.fault({kEquationCountTooSmall, reading.equationAt, DescriptionItem::equationLine, 0, 0, 0,
                 problem.equationCount, freeDegrees},
                reading.listener);
}

namespace {

// The run's end at a fault of the description: the report of the channel's
// file, with the numbers that 68 and 69 fill in.
[[noreturn]] void failOnDescriptionFault(const DescriptionFault& fault, void* listener) {
  const int32_t channel = *static_cast<const int32_t*>(listener);
  FailureReport report;
  report.number = fault.number;
  report.channel = channel;
  report.fileName = channelFileName(channel);
  report.detail1 = fault.detail1;
  report.detail2 = fault.detail2;
  failRun(report);
}

// The reading of a run: every fault ends the run with its report.
void prepareRunReading(DescriptionReading& reading, int32_t channel) {
  reading.channel = channel;
  reading.fault = &failOnDescriptionFault;
  reading.listener = &reading.channel;
}

}  // namespace

void readDescriptionHeader(ProblemDescription& p, int32_t channel) {
  openChannel(channel, kDescriptionFileName, "OLD");
  DescriptionReading reading;
  prepareRunReading(reading, channel);
  readHeader(p, reading);
}

void readProblemDescription(ProblemDescription& p, int32_t channel, const char* fileName) {
  openChannel(channel, fileName, "OLD");
  DescriptionReading reading;
  prepareRunReading(reading, channel);
  readDescriptionGroups(p, reading);
}

void checkEquationCount(const ProblemDescription& problem, int64_t freeDegrees, int32_t channel) {
  DescriptionReading reading;
  prepareRunReading(reading, channel);
  checkEquationCount(problem, freeDegrees, reading);
}

}  // namespace vardo

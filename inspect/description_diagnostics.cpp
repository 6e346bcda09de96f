// COMNEL.DAT checked by the run's own reader (description_reading.h): its
// faults become errors with their places, and what it tells of each group
// read becomes the warnings of what the run accepts without a word.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "description/description_reading.h"
#include "driver/equation_numbering.h"
#include "inspect/case_check.h"
#include "inspect/library_calls.h"
#include "textio/failure.h"
#include "textio/fixed_layout.h"

namespace vardo::inspect {
namespace {

std::string indexed(const std::string& name, int64_t i) { return name + "(" + std::to_string(i) + ")"; }

// What the reader wanted where a fault lies, in the description's own names.
std::string wantedOf(const DescriptionFault& fault) {
  // A value number below 1 is treated as the first, which together with the upper clamps keeps the
  // name arrays from being indexed out of bounds.
  const int64_t v = std::max<int64_t>(fault.value, 1);
  switch (fault.item) {
    case DescriptionItem::header: {
      static const char* const kNames[] = {"nodeCount", "codeLineCount", "valueLineCount", "headerInt4",
                                           "dofPerNode", "slotsPerNode", "headerInt7"};
      return kNames[std::min<int64_t>(v, 7) - 1];
    }
    case DescriptionItem::codeLine:
    case DescriptionItem::valueLine: {
      const std::string line = std::string(fault.item == DescriptionItem::codeLine ? "code" : "value") +
                               " line " + std::to_string(fault.line);
      // The failure text already reports the index and its limit, so naming the line is enough.
      if (fault.number == kNodeIndexOutOfRange) return line;
      // The node index is value 1 of its line, so the row's own values are one lower: value 3 of
      // the line is value 2 of the node.
      if (v == 1) return line + ": the node index";
      return line + ": value " + std::to_string(v - 1) + " of node " + std::to_string(fault.node);
    }
    case DescriptionItem::controlLine: return indexed("controlInts", v);
    case DescriptionItem::tableLine:
      // Thirty reals come before the integers, so value 33 is tableInts(3).
      if (v > 30) return indexed("tableInts", v - 30);
      // The reals come in six groups of five: for value 12, 11 / 5 + 1 gives group 3 and 11 % 5 +
      // 1 gives entry 2, hence tableReals3(2).
      return indexed("tableReals" + std::to_string((v - 1) / 5 + 1), (v - 1) % 5 + 1);
    case DescriptionItem::parameterLine: {
      static const char* const kNames[] = {"paramInt1", "paramReal1", "paramInt2", "paramInt3", "paramInt4",
                                           "paramReal2"};
      return kNames[std::min<int64_t>(v, 6) - 1];
    }
    case DescriptionItem::equationLine: return "equationCount";
    case DescriptionItem::stepLine:
      // Four loadHeader values come first, then bmax as 5 and stepReal as 6; anything higher is
      // named stepInt.
      if (v <= 4) return indexed("loadHeader", v);
      return v == 5 ? "bmax" : v == 6 ? "stepReal" : "stepInt";
    case DescriptionItem::textLine: return "text" + std::to_string(fault.line);
    case DescriptionItem::labelLine: return "label" + std::to_string(fault.line);
  }
  return "a value";
}

// Any number other than the two tested is worded as a value that does not fit. The token is left
// out at the end of the file.
std::string wantedText(int32_t number, const std::string& token, const std::string& wanted) {
  if (number == kEndOfFile) return "the file ends where " + wanted + " is wanted";
  if (number == kSyntaxError) return "'" + token + "' is no number, where " + wanted + " is wanted";
  return "'" + token + "' does not fit " + wanted;
}

// The rewrite writes a line for a node only when some entry of its row is
// not 0 (a NaN value counts as not 0.0, -0.0 as 0.0).
template <class Value>
bool rowDropped(const Table<Value>& table, int64_t node) {
  for (int64_t dof = 1; dof <= table.columns; ++dof) {
    if (table.at(node, dof) != Value{0}) return false;
  }
  return true;
}

template <class Value>
int64_t linesToWrite(const Table<Value>& table) {
  // The loop would give 0 as well, but only after visiting every row, and the number of rows comes
  // from the file.
  if (table.columns == 0) return 0;  // no row has an entry: nothing to look at
  int64_t lines = 0;
  for (int64_t node = 1; node <= table.rows; ++node) lines += rowDropped(table, node) ? 0 : 1;
  return lines;
}

// A line of values with a decimal point or an exponent where the control
// line's five integers are wanted: value lines that valueLineCount does not
// announce.
bool looksLikeValueLine(std::string_view line) {
  // A token that is a real number written with a point or an exponent; words
  // after the five integers ("see the notes") are no such token.
  line = line.substr(0, line.find('/'));
  size_t at = 0;
  while (at < line.size()) {
    at = line.find_first_not_of(" \t\r,", at);
    if (at == std::string_view::npos) break;
    // find_first_of returns npos for the last token of the line; the minimum turns that into the
    // line's length.
    const size_t end = std::min(line.find_first_of(" \t\r,", at), line.size());
    std::string_view token = line.substr(at, end - at);
    at = end;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
    bool digits = false, point = false, exponent = false, real = !token.empty();
    // Accepts at most one point, which must come before the exponent, and an exponent only after a
    // digit and with a character following it. "1.5e+3" and "2d0" pass, while "see" fails at its
    // first letter.
    for (size_t k = 0; k < token.size() && real; ++k) {
      const char c = token[k];
      if (c >= '0' && c <= '9') digits = true;
      else if (c == '.' && !point && !exponent) point = true;
      else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && digits && !exponent && k + 1 < token.size()) {
        exponent = true;
        if (token[k + 1] == '+' || token[k + 1] == '-') ++k;
      } else real = false;
    }
    // A plain integer such as "5" is real by the loop but has neither point nor exponent, so the
    // search goes on; a lone "." has no digit.
    if (real && digits && (point || exponent)) return true;
  }
  return false;
}

// The diagnostics of one read of COMNEL.DAT.
struct DescriptionListener {
  CaseState& state;
  CaseTextFile& file;
  Diagnostics& diagnostics;
  // The line of each node that a code or value line named: only the nodes
  // named, so that the memory is bounded by the file, never by nodeCount.
  std::unordered_map<int32_t, int64_t> codeLineOfNode{};
  std::unordered_map<int32_t, int64_t> valueLineOfNode{};

  Place at(size_t offset) { return placeAt(file.walk, offset); }
  // Column 0 marks a place that means the line as a whole.
  Place lineOf(size_t offset) { return {at(offset).line, 0, 0}; }

  void fault(const DescriptionFault& fault) {
    // An index out of range carries two details, which only the full report can pass on; the other
    // faults are described by the token found at their offset.
    if (fault.number == kNodeIndexOutOfRange) {
      FailureReport report;
      report.number = fault.number;
      report.channel = file.channel;
      report.fileName = file.fullPath;
      report.detail1 = fault.detail1;
      report.detail2 = fault.detail2;
      diagnostics.error(file.name, at(fault.offset), fault.number, failureLine(report) + " [" + wantedOf(fault) + "]");
      return;
    }
    const bool ended = fault.number == kEndOfFile;
    // At the end of the data there is no token to point at, so the place is reduced to its line.
    if (ended) file.ended = true;
    diagnostics.error(file.name, ended ? lineOf(fault.offset) : at(fault.offset), fault.number,
                      failureOn(fault.number, file.channel, file.fullPath) + " [" +
                          wantedText(fault.number, tokenAt(file.walk.text, fault.offset), wantedOf(fault)) + "]");
  }

  template <class Value>
  void nodeLine(const DescriptionNote& note, const Table<Value>& table, const char* what,
                std::unordered_map<int32_t, int64_t>& lineOfNode) {
    const int64_t node = note.node;
    // A note may carry a node that names no row, and the table is read with it below, so it has to
    // be filtered out here.
    if (node < 1 || node > table.rows) return;
    const int64_t line = at(note.offset).line;
    // Looking up a new node inserts 0, which stands for not named yet. Codes and values have
    // separate maps, so a code line and a value line for one node do not count as a repeat.
    int64_t& earlier = lineOfNode[static_cast<int32_t>(node)];
    if (earlier != 0) {
      diagnostics.warning(file.name, {line, 0, 0},
                          std::string("a second ") + what + " line for node " + std::to_string(node) +
                              " (the first is line " + std::to_string(earlier) +
                              "); the rewrite writes one line per node");
    }
    earlier = line;
    // The table is looked at as it stands when the note arrives, so the reader must have stored
    // the row before it reports the line.
    if (rowDropped(table, node)) {
      const bool codes = std::is_same_v<Value, int32_t>;
      diagnostics.warning(file.name, {line, 0, 0},
                          std::string(codes ? "the codes of node " : "the values of node ") +
                              std::to_string(node) + (codes ? " are all 0" : " are all 0.0") +
                              ": the rewrite drops this line");
    }
  }

  void textLine(const DescriptionNote& note, const char* kind, size_t width) {
    if (note.length <= width) return;
    Place place = at(note.offset);
    // Points at the first character beyond the field, not at the start of the line.
    place.column = static_cast<int64_t>(width) + 1;
    diagnostics.warning(file.name, place,
                        kind + std::to_string(note.line) + " is " + std::to_string(note.length) +
                            " characters long; the field holds " + std::to_string(width) +
                            " and the rewrite cuts the rest");
  }

  void note(const DescriptionNote& note) {
    const ProblemDescription& p = state.problem;
    switch (note.item) {
      // The line numbers kept here and for the equation line give later diagnostics their places,
      // long after the reader has moved on.
      case DescriptionItem::header: state.headerLine = at(note.offset).line; break;
      case DescriptionItem::codeLine: nodeLine(note, p.nodeCodes, "code", codeLineOfNode); break;
      case DescriptionItem::valueLine: nodeLine(note, p.nodeValues, "value", valueLineOfNode); break;
      case DescriptionItem::controlLine: {
        // The break leaves only the switch, so the common check after it still runs for this line.
        if (p.valueLineCount > 0) break;
        const std::string_view rest = file.walk.text.substr(note.offset);
        if (looksLikeValueLine(rest.substr(0, rest.find('\n')))) {
          diagnostics.warning(file.name, lineOf(note.offset),
                              "this line looks like a value line, but valueLineCount is " +
                                  std::to_string(p.valueLineCount) + ": it is read as the control line");
        }
        break;
      }
      case DescriptionItem::equationLine: state.equationLine = at(note.offset).line; break;
      case DescriptionItem::textLine: textLine(note, "text", kTextWidth); break;
      case DescriptionItem::labelLine: textLine(note, "label", kLabelWidth); break;
      case DescriptionItem::tableLine:
      case DescriptionItem::parameterLine:
      case DescriptionItem::stepLine: break;
    }
    // Runs for each note whatever its item, which is why the cases above break instead of
    // returning.
    acceptedSilently(file, note.integerWords, note.leftOver, diagnostics);
  }
};

void countWarnings(CaseState& state, CaseTextFile& file, Diagnostics& diagnostics) {
  ProblemDescription& p = state.problem;
  const Place header{state.headerLine, 0, 0};
  const int64_t codeLines = linesToWrite(p.nodeCodes);
  // A negative count is compared as 0, so it draws a warning only when some node has a code to
  // write.
  if (codeLines != std::max(p.codeLineCount, 0)) {
    diagnostics.warning(file.name, header,
                        "codeLineCount is " + std::to_string(p.codeLineCount) + " but " +
                            std::to_string(codeLines) + " nodes have a code other than 0; "
                            "the rewrite writes " + std::to_string(codeLines) + " code lines");
  }
  if (p.valueLineCount > 0) {
    const int64_t valueLines = linesToWrite(p.nodeValues);
    if (valueLines != p.valueLineCount) {
      diagnostics.warning(file.name, header,
                          "valueLineCount is " + std::to_string(p.valueLineCount) + " but " +
                              std::to_string(valueLines) + " nodes have values other than 0.0; "
                              "the rewrite writes " + std::to_string(valueLines) + " value lines");
    }
  }
}

}  // namespace

// First of three steps that share the state and the file: this one reads, then the equations are
// numbered, then their count is checked. The channel is left open on every path, and the last step
// closes it. Problems are passed to diagnostics and the outcome is left in the state's flags,
// since nothing is returned.
void readCaseDescription(CaseState& state, CaseTextFile& file, Diagnostics& diagnostics) {
  if (!openCaseText(file, diagnostics)) return;
  state.descriptionOpened = true;
  DescriptionListener listener{state, file, diagnostics};
  DescriptionReading reading;
  reading.channel = file.channel;
  reading.listener = &listener;
  // The reader knows the listener only as a void pointer, so the type cast to here must be the one
  // whose address was stored above. The lambdas capture nothing, and the listener has to live
  // until the read is over.
  reading.fault = [](const DescriptionFault& fault, void* to) { static_cast<DescriptionListener*>(to)->fault(fault); };
  reading.note = [](const DescriptionNote& note, void* to) { static_cast<DescriptionListener*>(to)->note(note); };
  ProblemDescription& p = state.problem;
  // A table that the counts ask for and the run cannot have ends the read,
  // as it ends the run.
  auto failure = failureOf([&] { readDescriptionGroups(p, reading); });
  // The counts are known once the header line is read.
  state.headerKnown = state.headerLine > 0;
  if (failure) {
    // The two tables fail with the same report, so the culprit is inferred: nodeCodes without rows
    // although nodeCount is positive means it was the first, otherwise nodeValues is named.
    const char* table = p.nodeCodes.rows == 0 && p.nodeCount > 0 ? "nodeCodes" : "nodeValues";
    diagnostics.error(file.name, {state.headerLine, 0, 0}, failure->number,
                      failureLine(*failure) + " [" + table + ": nodeCount " + std::to_string(p.nodeCount) +
                          " x dofPerNode " + std::to_string(p.dofPerNode) + "]");
    // Leaves before descriptionRead is assigned, so this path does not mark the description as
    // read.
    return;
  }
  // Faults went to the listener one by one and did not show up as a failure here, so their count
  // has to be tested separately.
  state.descriptionRead = reading.faults == 0;
  state.equationAt = reading.equationAt;
}

void numberCaseEquations(CaseState& state, const CaseTextFile& file, Diagnostics& diagnostics) {
  if (!state.descriptionRead) return;
  if (auto failure = failureOf([&] { deriveEquationNumbering(state.problem); })) {
    diagnostics.error(file.name, {state.headerLine, 0, 0}, failure->number, failureLine(*failure));
    // Withdrawing the flag makes the equation count check stop early, since the free degrees it
    // compares with depend on this numbering.
    state.descriptionRead = false;
  }
}

void checkCaseEquationCount(CaseState& state, CaseTextFile& file, Diagnostics& diagnostics) {
  // Closing comes before the early return, so the channel is released even when the description
  // could not be read.
  closeChannel(file.channel);
  if (!state.descriptionRead) return;
  ProblemDescription& p = state.problem;
  countWarnings(state, file, diagnostics);
  // This reading takes in no text: it only carries the equation's position and the callback to the
  // check below.
  DescriptionReading reading;
  reading.equationAt = state.equationAt;
  // The count's fault, kept to be listed with the file's name and place.
  std::optional<DescriptionFault> tooSmall;
  // The listener is now the optional itself, so the callback casts to that type. It stays empty
  // unless the check reports a fault.
  reading.listener = &tooSmall;
  reading.fault = [](const DescriptionFault& fault, void* to) {
    *static_cast<std::optional<DescriptionFault>*>(to) = fault;
  };
  checkEquationCount(p, freeDegreeCount(p), reading);
  // The check supplies only numbers, so the report is completed with the file's channel and name
  // before it is listed on the equation line.
  if (tooSmall) {
    FailureReport report;
    report.number = tooSmall->number;
    report.channel = file.channel;
    report.fileName = file.fullPath;
    report.detail1 = tooSmall->detail1;
    report.detail2 = tooSmall->detail2;
    diagnostics.error(file.name, {state.equationLine, 0, 0}, report.number, failureLine(report));
    return;
  }
  const int64_t freeDegrees = freeDegreeCount(p);
  // A surplus is only a warning: with 12 free degrees and a count of 15 the message names entries
  // 13 to 15.
  if (p.equationCount > freeDegrees) {
    diagnostics.warning(file.name, {state.equationLine, 0, 0},
                        "equationCount " + std::to_string(p.equationCount) + " is above the " +
                            std::to_string(freeDegrees) + " free degrees of freedom: entries " +
                            std::to_string(freeDegrees + 1) + " to " + std::to_string(p.equationCount) +
                            " of b.UNF stay 0");
  }
  // Set last, so it stands for a description that was read, numbered and found to have enough
  // equations.
  state.descriptionSound = true;
}

}  // namespace vardo::inspect

// COMNEL.DAT as the run's reader takes it, group by group, with the places
// of its failures and the problems that the rewrite would show.
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "driver/equation_numbering.h"
#include "inspect/case_check.h"
#include "inspect/library_calls.h"
#include "textio/failure.h"
#include "textio/fixed_layout.h"

namespace vardo::inspect {
namespace {

using Name = std::function<std::string(int64_t)>;

// The label is captured by value, so the returned function stays valid after the argument is gone.
// The index is ignored because a single value needs no subscript.
Name named(const std::string& name) {
  return [name](int64_t) { return name; };
}
// The callers count from 0 and the messages from 1: index 0 of controlInts reads "controlInts(1)".
Name indexed(const std::string& name) {
  return [name](int64_t i) { return name + "(" + std::to_string(i + 1) + ")"; };
}

// Takes count values of a statement into values[0], values[stride], ...;
// false when a value fails (listed), after which the statement is over.
template <class Value>
bool takeValues(CaseTextFile& file, Statement& statement, Value* values, int64_t count,
                const Name& name, Diagnostics& diagnostics, int64_t stride = 1) {
  // A slash ends the statement early and is a success: the values not reached keep what they held
  // before, and the result is still true.
  for (int64_t i = 0; i < count && !statement.endedBySlash(); ++i) {
    ReadStatus status = statement.take(values[i * stride]);
    if (status != ReadStatus::ok) {
      valueFailure(file, statement, status, name(i), diagnostics);
      return false;
    }
  }
  return true;
}

// One group of values: a statement that takes them in order. False when the
// group fails; the walk goes on with the next line unless the data ended.
struct Group {
  CaseTextFile& file;
  Diagnostics& diagnostics;
  Statement statement;
  // Once false it stays false, and the remaining take calls of a chain do nothing. One bad value
  // therefore gives one message instead of a series about the values after it.
  bool sound = true;
  int64_t line = 0;

  Group(CaseTextFile& f, Diagnostics& d, const std::string& firstWanted)
      : file(f), diagnostics(d), statement(f.walk) {
    // When no statement can begin, the message names firstWanted, the value the group would have
    // started with, and line stays 0.
    if (!statement.begin()) {
      valueFailure(file, statement, ReadStatus::endOfData, firstWanted, diagnostics);
      sound = false;
      return;
    }
    line = placeAt(file.walk, statement.firstValueAt()).line;
  }
  template <class Value>
  Group& take(Value* values, int64_t count, const Name& name, int64_t stride = 1) {
    // Returning the group lets calls be chained in the order of the values in the file; that order
    // is the format, so moving a call shifts every value after it.
    if (sound) sound = takeValues(file, statement, values, count, name, diagnostics, stride);
    return *this;
  }
  template <class Value>
  Group& take(Value& value, const std::string& name) { return take(&value, 1, named(name)); }
  // The statement is ended even after a failed value, so that the next group does not start in the
  // middle of this one. Every group that goes on to another must be finished.
  bool finish() {
    if (!file.ended) statement.end();
    return sound;
  }
};

// The rewrite writes a line for a node only when some entry of its row is
// not 0 (a NaN value counts as not 0.0, -0.0 as 0.0).
template <class Value>
bool rowDropped(const Table<Value>& table, int64_t node) {
  for (int64_t dof = 1; dof <= table.columns; ++dof) {
    // A table without columns never gets here and reports each row as dropped.
    if (table.at(node, dof) != Value{0}) return false;
  }
  return true;
}

template <class Value>
int64_t linesToWrite(const Table<Value>& table) {
  int64_t lines = 0;
  // Rows that are not all zero are counted: if only nodes 2 and 4 of five have an entry other than
  // 0, the result is 2.
  for (int64_t node = 1; node <= table.rows; ++node) lines += rowDropped(table, node) ? 0 : 1;
  return lines;
}

// Code lines or value lines: the node index, then that node's row. The row
// is chosen by the index this same read has just stored; a null index keeps
// the one of the line before, as in the run.
template <class Value>
void checkNodeLines(CaseTextFile& file, Table<Value>& table, int32_t lines, int32_t& node,
                    const std::string& what, Diagnostics& diagnostics) {
  // One slot for each row of the table, holding the line that last named the node; 0 means that
  // none has yet. A zero or negative count of lines leaves the loop below unentered.
  std::vector<int64_t> lineOfNode(static_cast<size_t>(table.rows), 0);
  for (int32_t k = 1; k <= lines && !file.ended; ++k) {
    const std::string lineName = what + " line " + std::to_string(k);
    Group group(file, diagnostics, lineName + ": the node index");
    if (!group.sound) return;
    // The caller hands the same variable to the code lines and the value lines, so a null index on
    // the first value line takes the node of the last code line. It starts at 0, which the range
    // check refuses.
    group.take(node, lineName + ": the node index");
    // The index must name a node even where the row has no columns to fill.
    if (group.sound && !group.statement.endedBySlash()) {
      // This must come before the row is touched, since node is used directly as a subscript of
      // the table.
      if (node < 1 || node > table.rows) {
        FailureReport report;
        report.number = kNodeIndexOutOfRange;
        report.channel = file.channel;
        report.fileName = file.fullPath;
        report.detail1 = node;
        report.detail2 = table.rows;
        diagnostics.error(file.name, placeAt(file.walk, group.statement.firstValueAt()),
                          kNodeIndexOutOfRange, failureLine(report) + " [" + lineName + "]");
        group.sound = false;
      } else {
        // The row starts as a copy of what the table holds, so that values the line leaves out
        // keep their earlier contents. A row of 1 0 1 whose line gives just 0 before a slash
        // becomes 0 0 1.
        std::vector<Value> row(static_cast<size_t>(table.columns));
        for (int64_t dof = 1; dof <= table.columns; ++dof) row[dof - 1] = table.at(node, dof);
        group.take(row.data(), table.columns, [&](int64_t i) {
          return lineName + ": value " + std::to_string(i + 1) + " of node " + std::to_string(node);
        });
        // The values taken before a failure are stored, as in the run.
        for (int64_t dof = 1; dof <= table.columns; ++dof) table.at(node, dof) = row[dof - 1];
      }
    }
    const int64_t line = group.line;
    // The range is tested again because a slash can end the statement before the check above has
    // run, leaving node at 0.
    if (group.finish() && node >= 1 && node <= table.rows) {
      int64_t& earlier = lineOfNode[static_cast<size_t>(node - 1)];
      if (earlier != 0) {
        diagnostics.warning(file.name, {line, 0, 0},
                            "a second " + what + " line for node " + std::to_string(node) +
                                " (the first is line " + std::to_string(earlier) +
                                "); the rewrite writes one line per node");
      }
      earlier = line;
      // The table already holds the new row here, so the test sees the outcome of this line
      // together with any earlier line for the same node.
      if (rowDropped(table, node)) {
        diagnostics.warning(file.name, {line, 0, 0},
                            std::string(std::is_same_v<Value, int32_t> ? "the codes of node " : "the values of node ") +
                                std::to_string(node) +
                                (std::is_same_v<Value, int32_t> ? " are all 0" : " are all 0.0") +
                                ": the rewrite drops this line");
      }
    }
  }
}

// A line of values with a decimal point or an exponent where the control
// line's five integers are wanted: value lines that valueLineCount does not
// announce.
bool looksLikeValueLine(std::string_view line) {
  // One such character anywhere in the line is enough: "3 0.5 0.0" matches and "1 0 0 2 5" does
  // not. The result only leads to a warning.
  return line.find_first_of(".eEdD") != std::string_view::npos;
}

// These seven lines are taken whole, one per field and in this order, not as statements of values.
// The walk's position is moved on by hand after each.
void checkTextLines(CaseTextFile& file, Diagnostics& diagnostics) {
  static const std::array<std::pair<const char*, size_t>, 7> kLines = {{
      {"text1", kTextWidth}, {"text2", kTextWidth}, {"text3", kTextWidth},
      {"label1", kLabelWidth}, {"label2", kLabelWidth}, {"label3", kLabelWidth}, {"label4", kLabelWidth},
  }};
  for (const auto& [name, width] : kLines) {
    // substr throws when the position lies beyond the end, so an exhausted text is turned into an
    // empty view instead.
    std::string_view rest = file.walk.position < file.walk.text.size()
                                ? file.walk.text.substr(file.walk.position) : std::string_view();
    TextLine line = nextTextLine(rest);
    Place place = placeAt(file.walk, file.walk.position);
    if (!line.present) {
      place.column = 0;
      diagnostics.error(file.name, place, kEndOfFile,
                        failureOn(kEndOfFile, file.channel, file.fullPath) + " [the file ends where " +
                            name + " is wanted]");
      // Ending the file here also makes the caller's final soundness test fail, which keeps the
      // checks on counts from running.
      file.ended = true;
      return;
    }
    if (line.characters.size() > width) {
      // The column is that of the first character the field cannot hold: a width of 40 would give
      // column 41.
      place.column = static_cast<int64_t>(width) + 1;
      diagnostics.warning(file.name, place,
                          std::string(name) + " is " + std::to_string(line.characters.size()) +
                              " characters long; the field holds " + std::to_string(width) +
                              " and the rewrite cuts the rest");
    }
    // The advance uses the bytes consumed, not the number of characters, which is what the width
    // was compared with.
    file.walk.position += line.bytes;
  }
}

void countWarnings(CaseState& state, CaseTextFile& file, Diagnostics& diagnostics) {
  ProblemDescription& p = state.problem;
  const Place header{state.headerLine, 0, 0};
  const int64_t codeLines = linesToWrite(p.nodeCodes);
  // A negative codeLineCount is compared as 0, since reading the code lines treats it as none.
  if (codeLines != std::max(p.codeLineCount, 0)) {
    diagnostics.warning(file.name, header,
                        "codeLineCount is " + std::to_string(p.codeLineCount) + " but " +
                            std::to_string(codeLines) + " nodes have a code other than 0; "
                            "the rewrite writes " + std::to_string(codeLines) + " code lines");
  }
  // With a count of 0 or less no value lines were read, so there is nothing to compare.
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

// Reads the groups in file order, and a group that fails is listed while the walk goes on, so one
// run can show several errors. A failed header or table ends it at once, because later lines
// cannot be placed without them. The checks on the counts run only after a read free of errors.
// Each return between opening the file and the common close has to close the channel itself.
void checkDescription(CaseState& state, Diagnostics& diagnostics) {
  CaseTextFile file{kDescriptionFileName, 2};
  if (!openCaseText(file, diagnostics)) return;
  state.descriptionOpened = true;
  ProblemDescription& p = state.problem;
  bool sound = true;
  {
    Group group(file, diagnostics, "nodeCount");
    group.take(p.nodeCount, "nodeCount").take(p.codeLineCount, "codeLineCount")
        .take(p.valueLineCount, "valueLineCount").take(p.headerInt4, "headerInt4")
        .take(p.dofPerNode, "dofPerNode").take(p.slotsPerNode, "slotsPerNode")
        .take(p.headerInt7, "headerInt7");
    state.headerLine = group.line;
    if (!group.finish()) {
      closeChannel(file.channel);
      return;  // nothing after the header can be placed
    }
  }
  // Creates the named table and turns a failure into an error on the header line, where the two
  // counts that set its size stand. True means the failure has been listed and the caller must
  // stop.
  auto tableFailure = [&](const std::string& table) {
    auto failure = failureOf([&] {
      if (table == "nodeCodes") createTable(p.nodeCodes, p.nodeCount, p.dofPerNode);
      else createTable(p.nodeValues, p.nodeCount, p.dofPerNode);
    });
    if (failure) {
      diagnostics.error(file.name, {state.headerLine, 0, 0}, failure->number,
                        failureLine(*failure) + " [" + table + ": nodeCount " + std::to_string(p.nodeCount) +
                            " x dofPerNode " + std::to_string(p.dofPerNode) + "]");
    }
    return failure.has_value();
  };
  if (tableFailure("nodeCodes")) {
    closeChannel(file.channel);
    return;
  }
  state.headerKnown = true;
  // Diagnostics may already hold errors, so soundness is judged by whether the total has grown
  // since this point.
  const size_t errorsBefore = diagnostics.errors;
  int32_t node = 0;
  checkNodeLines(file, p.nodeCodes, p.codeLineCount, node, "code", diagnostics);
  if (!file.ended && tableFailure("nodeValues")) {
    closeChannel(file.channel);
    return;
  }
  // When the data ended among the code lines, nodeValues was not created; passing 0 lines keeps
  // the walk from touching it.
  checkNodeLines(file, p.nodeValues, file.ended ? 0 : p.valueLineCount, node, "value", diagnostics);

  if (!file.ended) {
    Group group(file, diagnostics, "controlInts(1)");
    // A warning only: the same line is still read as the control line below, and a real number
    // there brings its own error.
    if (group.sound && p.valueLineCount <= 0) {
      std::string_view rest = file.walk.text.substr(group.statement.firstValueAt());
      if (looksLikeValueLine(rest.substr(0, rest.find('\n')))) {
        diagnostics.warning(file.name, {group.line, 0, 0},
                            "this line looks like a value line, but valueLineCount is " +
                                std::to_string(p.valueLineCount) + ": it is read as the control line");
      }
    }
    group.take(p.controlInts.data(), 5, indexed("controlInts")).finish();
  }
  if (!file.ended) {
    Group group(file, diagnostics, "tableReals1(1)");
    int k = 1;
    // All six groups of reals and the integers belong to one statement, 35 values in a row, so
    // finish is called once at the end.
    for (auto* reals : {&p.tableReals1, &p.tableReals2, &p.tableReals3, &p.tableReals4,
                        &p.tableReals5, &p.tableReals6}) {
      group.take(reals->data(), 5, indexed("tableReals" + std::to_string(k++)));
    }
    group.take(p.tableInts.data(), 5, indexed("tableInts")).finish();
  }
  if (!file.ended) {
    Group group(file, diagnostics, "paramInt1");
    group.take(p.paramInt1, "paramInt1").take(p.paramReal1, "paramReal1").take(p.paramInt2, "paramInt2")
        .take(p.paramInt3, "paramInt3").take(p.paramInt4, "paramInt4").take(p.paramReal2, "paramReal2")
        .finish();
  }
  if (!file.ended) {
    Group group(file, diagnostics, "equationCount");
    group.take(p.equationCount, "equationCount");
    state.equationLine = group.line;
    group.finish();
  }
  if (!file.ended) {
    Group group(file, diagnostics, "loadHeader(1)");
    group.take(p.loadHeader.data(), 4, indexed("loadHeader")).take(p.bmax, "bmax")
        .take(p.stepReal, "stepReal").take(p.stepInt, "stepInt").finish();
  }
  if (!file.ended) checkTextLines(file, diagnostics);
  // Both conditions are needed before the counts are compared, since values that were never read
  // would make the later messages misleading.
  sound = diagnostics.errors == static_cast<int64_t>(errorsBefore) && !file.ended;
  closeChannel(file.channel);
  if (!sound) return;

  countWarnings(state, file, diagnostics);
  // rhs holds equationCount entries and every free degree of freedom owns one.
  auto failure = failureOf([&] { deriveEquationNumbering(p); });
  if (failure) {
    diagnostics.error(file.name, {state.headerLine, 0, 0}, failure->number, failureLine(*failure));
    return;
  }
  const int64_t freeDegrees = freeDegreeCount(p);
  const Place equationPlace{state.equationLine, 0, 0};
  // A negative equationCount counts as 0, so it passes only when there are no free degrees. With
  // 12 free degrees a count of 10 is an error that reports 10 and 12.
  if (std::max<int64_t>(p.equationCount, 0) < freeDegrees) {
    FailureReport report;
    report.number = kEquationCountTooSmall;
    report.channel = file.channel;
    report.fileName = file.fullPath;
    report.detail1 = p.equationCount;
    report.detail2 = freeDegrees;
    diagnostics.error(file.name, equationPlace, kEquationCountTooSmall, failureLine(report));
    return;
  }
  // Too many equations are accepted with a warning: 15 for 12 free degrees names entries 13 to 15.
  if (p.equationCount > freeDegrees) {
    diagnostics.warning(file.name, equationPlace,
                        "equationCount " + std::to_string(p.equationCount) + " is above the " +
                            std::to_string(freeDegrees) + " free degrees of freedom: entries " +
                            std::to_string(freeDegrees + 1) + " to " + std::to_string(p.equationCount) +
                            " of b.UNF stay 0");
  }
  // Reached only when the read, the numbering and the equation count all held; warnings do not
  // prevent it.
  state.descriptionSound = true;
}

}  // namespace vardo::inspect

#include <span>

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "textio/failure.h"
#include "datafiles/fixed_layout_channels.h"
#include "datafiles/free_form_channels.h"

namespace vardo {
namespace {

[[noreturn]] void failNodeIndex(int32_t node, int64_t nodeRows, int32_t channel) {
  FailureReport report;
  report.number = kNodeIndexOutOfRange;
  report.channel = channel;
  report.fileName = channelFileName(channel);
  report.detail1 = node;
  report.detail2 = nodeRows;
  failRun(report);
}

// One code or value line: the node index, then that node's row. The row is
// chosen by the index that this same read has just stored.
template <class T>
void readNodeRow(Table<T>& table, int32_t& node, int32_t channel) {
  FreeFormRead read;
  beginFreeFormRead(read, channel);
  readValue(read, node);
  // The index must name a node even where the row has no columns to fill.
  if (!readEndedBySlash(read)) {
    if (node < 1 || node > table.rows) failNodeIndex(node, table.rows, channel);
    for (int64_t dof = 1; dof <= table.columns; ++dof) readValue(read, table.at(node, dof));
  }
  endFreeFormRead(read);
}

void readFiveGroups(ProblemDescription& p, int32_t channel) {
  FreeFormRead read;
  beginFreeFormRead(read, channel);
  for (auto* group : {&p.tableReals1, &p.tableReals2, &p.tableReals3, &p.tableReals4,
                      &p.tableReals5, &p.tableReals6}) {
    for (float& value : *group) readValue(read, value);
  }
  for (int32_t& value : p.tableInts) readValue(read, value);
  endFreeFormRead(read);
}

// The lines of a table write one value per column each: fewer lines than
// a column has pages leave most of its pages unwritten.
TableFill fillByLines(int64_t lines, int64_t rows, size_t valueBytes) {
  constexpr int64_t kPageBytes = 4096;
  return lines * kPageBytes >= rows * static_cast<int64_t>(valueBytes) ? TableFill::whole : TableFill::sparse;
}

}  // namespace

void readProblemDescription(ProblemDescription& p, int32_t channel) {
  openChannel(channel, kDescriptionFileName, "OLD");

  freeFormRead(channel, {item(p.nodeCount), item(p.codeLineCount), item(p.valueLineCount),
                         item(p.headerInt4), item(p.dofPerNode), item(p.slotsPerNode),
                         item(p.headerInt7)});

  createTable(p.nodeCodes, p.nodeCount, p.dofPerNode, fillByLines(p.codeLineCount, p.nodeCount, 4));
  int32_t node = 0;
  for (int32_t line = 0; line < p.codeLineCount; ++line) readNodeRow(p.nodeCodes, node, channel);

  createTable(p.nodeValues, p.nodeCount, p.dofPerNode, fillByLines(p.valueLineCount, p.nodeCount, 4));
  for (int32_t line = 0; line < p.valueLineCount; ++line) readNodeRow(p.nodeValues, node, channel);

  freeFormRead(channel, {items(p.controlInts.data(), 5)});
  readFiveGroups(p, channel);
  freeFormRead(channel, {item(p.paramInt1), item(p.paramReal1), item(p.paramInt2),
                         item(p.paramInt3), item(p.paramInt4), item(p.paramReal2)});
  freeFormRead(channel, {item(p.equationCount)});
  freeFormRead(channel, {items(p.loadHeader.data(), 4), item(p.bmax), item(p.stepReal),
                         item(p.stepInt)});

  for (auto* text : {&p.text1, &p.text2, &p.text3}) {
    fixedLayoutRead(channel, Layout::stringLine, {std::span<char>(*text)});
  }
  for (auto* label : {&p.label1, &p.label2, &p.label3, &p.label4}) {
    fixedLayoutRead(channel, Layout::stringLine, {std::span<char>(*label)});
  }
}

}  // namespace vardo

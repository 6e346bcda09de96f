#include <string_view>

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "datafiles/fixed_layout_channels.h"
#include "datafiles/free_form_channels.h"

namespace vardo {
namespace {

// Which nodes get a line, one flag per node: a code line when any of its
// codes is not 0 (so that no fixed degree of freedom becomes free in the
// next stage), a value line when any of its values is not equal to 0.0 (as
// nodeHasValues). Found column by column: a column of a table lies in one
// piece, so the table is read once, front to back.
template <class T>
void flagNonzeroRows(const Table<T>& table, Table<uint8_t>& flags) {
  createTable(flags, table.rows, 1);
  const int64_t rows = table.rows;
  uint8_t* __restrict flag = flags.data;  // apart from the table: the loop is vectorised
  for (int64_t column = 1; column <= table.columns; ++column) {
    const T* __restrict values = table.data + (column - 1) * rows;
    for (int64_t row = 0; row < rows; ++row) flag[row] |= values[row] != T{0} ? 1 : 0;
  }
}

bool writesValueLines(const ProblemDescription& p) { return p.valueLineCount > 0; }

int64_t flaggedCount(const Table<uint8_t>& flags) {
  int64_t count = 0;
  for (int64_t row = 0; row < flags.rows; ++row) count += flags.data[row];
  return count;
}

// The lines of one table's flagged nodes, each the node index and its row.
// One statement object for all of them, so that its buffer is reused.
template <class T>
void writeNodeRows(const Table<T>& table, const Table<uint8_t>& flags, int32_t channel) {
  FreeFormWrite write;
  for (int64_t node = 1; node <= table.rows; ++node) {
    if (flags.data[node - 1] == 0) continue;
    beginFreeFormWrite(write, channel);
    writeValue(write, static_cast<int32_t>(node));
    for (int64_t dof = 1; dof <= table.columns; ++dof) writeValue(write, table.at(node, dof));
    endFreeFormWrite(write);
  }
}

int32_t countAsWritten(int32_t countRead, int64_t linesWritten) {
  int64_t announced = countRead < 0 ? 0 : countRead;
  return announced == linesWritten ? countRead : static_cast<int32_t>(linesWritten);
}

}  // namespace

void writeProblemDescription(const ProblemDescription& p, int32_t channel) {
  openChannel(channel, kDescriptionFileName, "OLD");

  Table<uint8_t> withCodes;
  Table<uint8_t> withValues;
  flagNonzeroRows(p.nodeCodes, withCodes);
  if (writesValueLines(p)) flagNonzeroRows(p.nodeValues, withValues);

  FreeFormWrite write;
  beginFreeFormWrite(write, channel);
  for (int32_t value : {p.nodeCount, countAsWritten(p.codeLineCount, flaggedCount(withCodes)),
                        countAsWritten(p.valueLineCount, flaggedCount(withValues)), p.headerInt4,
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

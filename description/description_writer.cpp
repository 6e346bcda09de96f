#include <string_view>

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "driver/equation_numbering.h"
#include "textio/fixed_layout.h"
#include "textio/free_form.h"

namespace vardo {
namespace {

// A node gets a code line when any of its codes is not 0, so that no fixed
// degree of freedom becomes free in the next stage.
bool nodeHasCodes(const ProblemDescription& p, int64_t node) {
  for (int64_t dof = 1; dof <= p.nodeCodes.columns; ++dof) {
    if (p.nodeCodes.at(node, dof) != 0) return true;
  }
  return false;
}

bool writesValueLines(const ProblemDescription& p) { return p.valueLineCount > 0; }

template <class T>
void writeNodeRow(const Table<T>& table, int64_t node, int32_t channel) {
  FreeFormWrite write;
  beginFreeFormWrite(write, channel);
  writeValue(write, static_cast<int32_t>(node));
  for (int64_t dof = 1; dof <= table.columns; ++dof) writeValue(write, table.at(node, dof));
  endFreeFormWrite(write);
}

int32_t countAsWritten(int32_t countRead, int64_t linesWritten) {
  int64_t announced = countRead < 0 ? 0 : countRead;
  return announced == linesWritten ? countRead : static_cast<int32_t>(linesWritten);
}

}  // namespace

int64_t codeLinesToWrite(const ProblemDescription& p) {
  int64_t lines = 0;
  for (int64_t node = 1; node <= p.nodeCodes.rows; ++node) lines += nodeHasCodes(p, node) ? 1 : 0;
  return lines;
}

int64_t valueLinesToWrite(const ProblemDescription& p) {
  if (!writesValueLines(p)) return 0;
  int64_t lines = 0;
  for (int64_t node = 1; node <= p.nodeValues.rows; ++node) {
    lines += nodeHasValues(p, static_cast<int32_t>(node)) ? 1 : 0;
  }
  return lines;
}

int32_t codeLineCountToWrite(const ProblemDescription& p) {
  return countAsWritten(p.codeLineCount, codeLinesToWrite(p));
}

int32_t valueLineCountToWrite(const ProblemDescription& p) {
  return countAsWritten(p.valueLineCount, valueLinesToWrite(p));
}

void writeProblemDescription(const ProblemDescription& p, int32_t channel) {
  openChannel(channel, kDescriptionFileName, "OLD");

  FreeFormWrite write;
  beginFreeFormWrite(write, channel);
  for (int32_t value : {p.nodeCount, codeLineCountToWrite(p), valueLineCountToWrite(p), p.headerInt4,
                        p.dofPerNode, p.slotsPerNode, p.headerInt7}) {
    writeValue(write, value);
  }
  endFreeFormWrite(write);

  for (int64_t node = 1; node <= p.nodeCodes.rows; ++node) {
    if (nodeHasCodes(p, node)) writeNodeRow(p.nodeCodes, node, channel);
  }
  if (writesValueLines(p)) {
    for (int64_t node = 1; node <= p.nodeValues.rows; ++node) {
      if (nodeHasValues(p, static_cast<int32_t>(node))) writeNodeRow(p.nodeValues, node, channel);
    }
  }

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

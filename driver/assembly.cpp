#include "driver/assembly.h"

#include <cmath>

#include "datafiles/step_files.h"
#include "driver/equation_numbering.h"
#include "textio/free_form.h"

namespace vardo {
namespace {

constexpr std::string_view kReadFailureText = " Eroare de citire la 'M =";

void printReadFailure(int32_t m) {
  FreeFormWrite write;
  beginFreeFormWrite(write, kConsole);
  writeValue(write, kReadFailureText);
  writeValue(write, m);
  endFreeFormWrite(write);
}

// Sums the signed forces of the elements listed at the node into nodeForce.
void sumElementForces(const ProblemDescription& p, const StepTables& t, int64_t node,
                      int32_t elementChannel, ElementRecord& record, Table<double>& nodeForce) {
  const int64_t dofs = p.nodeCodes.columns;
  for (int64_t slot = 1; slot <= t.nodeElements.columns; ++slot) {
    const double slotSign = (slot % 2 == 1) ? 1.0 : -1.0;
    const int32_t m = t.nodeElements.at(node, slot);
    if (m == 0) continue;
    const int32_t status = readElementRecord(elementChannel, m, record);
    if (status != 0) {
      printReadFailure(m);
      return;
    }
    if (record.elementState < 0) continue;
    if (record.elementForce == 0.0) continue;
    for (int64_t k = 1; k <= dofs; ++k) {
      if (p.nodeCodes.at(node, k) != 0) continue;
      nodeForce.data[k - 1] += (slotSign * record.elementForce) * record.direction.data[k - 1];
    }
  }
}

void addNodeValueTerms(const ProblemDescription& p, StepTables& t, int64_t node) {
  if (t.nodeDisplacements.data == nullptr) return;
  for (int64_t k = 1; k <= p.nodeValues.columns; ++k) {
    const float value = p.nodeValues.at(node, k);
    if (value == 0.0f) continue;
    const int32_t e = equationNumber(p, static_cast<int32_t>(node), static_cast<int32_t>(k));
    if (e >= 1) t.rhs.data[e - 1] += static_cast<double>(value) * t.nodeDisplacements.at(node, k);
  }
}

}  // namespace

void assembleRhs(const ProblemDescription& p, StepTables& t, int32_t elementChannel) {
  const int64_t dofs = p.nodeCodes.columns;
  // The per-node sums and the element direction are sized by dofPerNode.
  Table<double> nodeForce;
  ElementRecord record;
  if (p.nodeCodes.rows > 0) {
    createTable(nodeForce, dofs, 1);
    createTable(record.direction, dofs, 1);
  }

  for (int64_t node = 1; node <= p.nodeCodes.rows; ++node) {
    for (int64_t k = 0; k < dofs; ++k) nodeForce.data[k] = 0.0;
    sumElementForces(p, t, node, elementChannel, record, nodeForce);
    for (int64_t k = 1; k <= dofs; ++k) {
      if (p.nodeCodes.at(node, k) != 0) continue;
      const int32_t e = equationNumber(p, static_cast<int32_t>(node), static_cast<int32_t>(k));
      t.rhs.data[e - 1] = static_cast<double>(t.nodeLoads.at(node, k)) - nodeForce.data[k - 1];
    }
    if (nodeHasValues(p, static_cast<int32_t>(node))) addNodeValueTerms(p, t, node);
  }
  releaseTable(nodeForce);
  releaseTable(record.direction);
}

float computeBmax(const Table<double>& rhs) {
  float maximum = 0.0f;
  for (int64_t j = 0; j < rhs.size(); ++j) {
    const float magnitude = static_cast<float>(std::fabs(rhs.data[j]));
    if (magnitude > maximum) maximum = magnitude;
  }
  return maximum;
}

}  // namespace vardo

#include "driver/assembly.h"

#include <cmath>

#include "datafiles/channel.h"
#include "datafiles/step_files.h"
#include "driver/equation_numbering.h"
#include "textio/free_form.h"

namespace vardo {
namespace {

constexpr std::string_view kReadFailureText = " Eroare de citire la 'M =";

// The element records of a large model lie at random in a file far larger
// than the caches: the records of the node this far ahead are fetched early,
// so that the waits for memory overlap.
constexpr int64_t kPrefetchNodes = 8;

void printReadFailure(int32_t m) {
  FreeFormWrite write;
  beginFreeFormWrite(write, kConsole);
  writeValue(write, kReadFailureText);
  writeValue(write, m);
  endFreeFormWrite(write);
}

struct ElementRecords {
  int32_t channel;
  int64_t bytesNeeded;  // the fields of one record
  bool bigEndian;
};

void prefetchNodeRecords(const StepTables& t, int64_t node, const ElementRecords& records) {
  for (int64_t slot = 1; slot <= t.nodeElements.columns; ++slot) {
    const int32_t m = t.nodeElements.at(node, slot);
    if (m != 0) prefetchDirectRecord(records.channel, m, records.bytesNeeded);
  }
}

// Sums the signed forces of the elements listed at the node into nodeForce;
// equations holds the node's equation numbers (0 where the code is not 0).
void sumElementForces(const StepTables& t, int64_t node, const int32_t* equations,
                      const ElementRecords& records, ElementRecord& record, double* nodeForce) {
  const int64_t dofs = record.direction.size();
  for (int64_t slot = 1; slot <= t.nodeElements.columns; ++slot) {
    const double slotSign = (slot % 2 == 1) ? 1.0 : -1.0;
    const int32_t m = t.nodeElements.at(node, slot);
    if (m == 0) continue;
    int32_t status = 0;
    const unsigned char* bytes = directRecordBytes(records.channel, m, records.bytesNeeded, status);
    if (bytes == nullptr) {
      printReadFailure(m);
      return;
    }
    decodeElementRecord(bytes, records.bigEndian, record);
    if (record.elementState < 0) continue;
    if (record.elementForce == 0.0) continue;
    for (int64_t k = 0; k < dofs; ++k) {
      if (equations[k] == 0) continue;  // a nonzero code
      nodeForce[k] += (slotSign * record.elementForce) * record.direction.data[k];
    }
  }
}

void addNodeValueTerms(const ProblemDescription& p, StepTables& t, int64_t node,
                       const int32_t* equations) {
  if (t.nodeDisplacements.data == nullptr) return;
  for (int64_t k = 1; k <= p.nodeValues.columns; ++k) {
    const float value = p.nodeValues.at(node, k);
    if (value == 0.0f) continue;
    const int32_t e = equations[k - 1];
    if (e >= 1) t.rhs.data[e - 1] += static_cast<double>(value) * t.nodeDisplacements.at(node, k);
  }
}

}  // namespace

void assembleRhs(const ProblemDescription& p, StepTables& t, int32_t elementChannel) {
  const int64_t nodes = p.nodeCodes.rows;
  const int64_t dofs = p.nodeCodes.columns;
  if (nodes <= 0) return;
  // The per-node sums, the equation numbers and the element direction are
  // sized by dofPerNode.
  Table<double> nodeForce;
  Table<int32_t> equations;
  ElementRecord record;
  createTable(nodeForce, dofs, 1);
  createTable(equations, dofs, 1);
  createTable(record.direction, dofs, 1);
  const ElementRecords records{elementChannel, elementRecordBytes(dofs),
                               channelIsBigEndian(elementChannel)};

  for (int64_t node = 1; node <= nodes; ++node) {
    if (node + kPrefetchNodes <= nodes) prefetchNodeRecords(t, node + kPrefetchNodes, records);
    for (int64_t k = 0; k < dofs; ++k) nodeForce.data[k] = 0.0;
    equationNumbersOfNode(p, static_cast<int32_t>(node), equations.data);
    sumElementForces(t, node, equations.data, records, record, nodeForce.data);
    for (int64_t k = 1; k <= dofs; ++k) {
      const int32_t e = equations.data[k - 1];
      if (e == 0) continue;  // a nonzero code
      t.rhs.data[e - 1] = static_cast<double>(t.nodeLoads.at(node, k)) - nodeForce.data[k - 1];
    }
    if (nodeHasValues(p, static_cast<int32_t>(node))) addNodeValueTerms(p, t, node, equations.data);
  }
  releaseTable(nodeForce);
  releaseTable(equations);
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

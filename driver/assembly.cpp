#include "driver/assembly.h"

#include <cmath>

#include "datafiles/channel.h"
#include "datafiles/step_files.h"
#include "driver/equation_numbering.h"
#include "datafiles/free_form_channels.h"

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
  DirectRecordView view;  // of the element channel, open for the whole pass
  int64_t dofs;           // components of the direction
  int64_t bytesNeeded;    // the fields of one record
};

// Sums the signed forces of the elements listed at the node into nodeForce;
// equations holds the node's equation numbers (0 where the code is not 0).
// Of each record only elementState, elementForce and the direction are
// decoded, straight from its bytes. The byte order is fixed for the whole
// pass, and so is the number of components (made a constant for the usual
// three), so that the loop tests neither.
template <bool bigEndian, int64_t kDofs>
void sumElementForces(const StepTables& t, int64_t node, const int32_t* equations,
                      const ElementRecords& records, double* nodeForce) {
  const int64_t dofs = kDofs > 0 ? kDofs : records.dofs;
  for (int64_t slot = 1; slot <= t.nodeElements.columns; ++slot) {
    const double slotSign = (slot % 2 == 1) ? 1.0 : -1.0;
    const int32_t m = t.nodeElements.at(node, slot);
    if (m == 0) continue;
    int32_t status = 0;
    const unsigned char* bytes = directRecordBytes(records.view, m, records.bytesNeeded, status);
    if (bytes == nullptr) {
      printReadFailure(m);
      return;
    }
    if (elementStateAt(bytes, bigEndian, dofs) < 0) continue;
    const double elementForce = elementForceAt(bytes, bigEndian, dofs);
    if (elementForce == 0.0) continue;
    for (int64_t k = 0; k < dofs; ++k) {
      if (equations[k] == 0) continue;  // a nonzero code
      nodeForce[k] += (slotSign * elementForce) * elementDirectionAt(bytes, bigEndian, k);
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
  // The per-node sums and the equation numbers are sized by dofPerNode.
  Table<double> nodeForce;
  Table<int32_t> equations;
  createTable(nodeForce, dofs, 1);
  createTable(equations, dofs, 1);
  const ElementRecords records{directRecordView(elementChannel), dofs, elementRecordBytes(dofs)};
  const bool bigEndian = channelIsBigEndian(elementChannel);
  const auto sumForces =
      dofs == 3 ? (bigEndian ? &sumElementForces<true, 3> : &sumElementForces<false, 3>)
                : (bigEndian ? &sumElementForces<true, 0> : &sumElementForces<false, 0>);
  const int64_t slots = t.nodeElements.columns;

  for (int64_t node = 1; node <= nodes; ++node) {
    if (node + kPrefetchNodes <= nodes && slots > 0) {
      prefetchDirectRecords(elementChannel, &t.nodeElements.at(node + kPrefetchNodes, 1), slots,
                            t.nodeElements.rows, records.bytesNeeded);
    }
    for (int64_t k = 0; k < dofs; ++k) nodeForce.data[k] = 0.0;
    equationNumbersOfNode(p, static_cast<int32_t>(node), equations.data);
    sumForces(t, node, equations.data, records, nodeForce.data);
    for (int64_t k = 1; k <= dofs; ++k) {
      const int32_t e = equations.data[k - 1];
      if (e == 0) continue;  // a nonzero code
      t.rhs.data[e - 1] = static_cast<double>(t.nodeLoads.at(node, k)) - nodeForce.data[k - 1];
    }
    if (nodeHasValues(p, static_cast<int32_t>(node))) addNodeValueTerms(p, t, node, equations.data);
  }
  releaseTable(nodeForce);
  releaseTable(equations);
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

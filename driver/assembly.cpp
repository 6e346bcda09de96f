#include "driver/assembly.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#include "datafiles/channel.h"
#include "datafiles/step_files.h"
#include "driver/element_table.h"
#include "driver/equation_numbering.h"
#include "datafiles/free_form_channels.h"
#include "platform/helper_threads.h"

namespace vardo {
namespace {

constexpr std::string_view kReadFailureText = " Eroare de citire la 'M =";

// Below this many nodes the node loop is not worth a second thread.
constexpr int64_t kNodesForTwoThreads = 1 << 15;

void printReadFailure(int32_t m) {
  FreeFormWrite write;
  beginFreeFormWrite(write, kConsole);
  writeValue(write, kReadFailureText);
  writeValue(write, m);
  endFreeFormWrite(write);
}

struct AssemblyPass {
  const ProblemDescription& p;
  StepTables& t;
  const ElementTable& table;
  int32_t channel;
  int64_t dofs;
  int64_t bytesNeeded;  // the fields of one record
};

// Sums the signed forces of the elements listed at the node into nodeForce;
// equations holds the node's equation numbers (0 where the code is not 0).
// An element with an entry in the table is summed from it; any other is read
// from el.unf at its slot, as is a read failure's line printed. Without
// mayRead a node that needs a read is left at once: false. The byte order is
// fixed for the whole pass, and so are the number of components (made a
// constant for the usual three) and, where no record is read, the kind of
// table, so that the loop tests none of them.
// A node's sums from a table of the whole range, for a constant number of
// components: the table's fields and the sums held in registers from slot
// to slot (loaded through the table at every slot they were not). An empty
// slot (a quarter of them, at random) adds a row of zeros instead of taking
// a branch the processor cannot foresee: a sum that begins at +0.0 is never
// -0.0, and adding a zero of either sign changes no other value, NaN and
// infinities included. False, with the sums left as they stand, at the
// first slot whose record the table does not hold.
template <int64_t kDofs>
bool sumFromRange(const ElementTable& table, const Table<int32_t>& nodeElements, int64_t node, double* force) {
  static constexpr double kZeros[kDofs] = {};
  const uintptr_t zeros = reinterpret_cast<uintptr_t>(kZeros);
  const uintptr_t products = reinterpret_cast<uintptr_t>(table.products.get());
  const uint64_t count = static_cast<uint64_t>(table.count);
  const int64_t first = table.first;
  const int64_t rows = nodeElements.rows;
  const int64_t slots = nodeElements.columns;
  const int32_t* listing = nodeElements.data + (node - 1);
  double sums[kDofs];
  for (int64_t k = 0; k < kDofs; ++k) sums[k] = force[k];
  // Adds the slot's signed products; false where the table lacks them. The
  // two tests are joined as masks so that neither becomes a branch.
  auto add = [&](int32_t m, double slotSign) {
    const uint64_t entry = static_cast<uint64_t>(m - first);
    const uint64_t empty = uint64_t{0} - static_cast<uint64_t>(m == 0);
    const uint64_t outside = uint64_t{0} - static_cast<uint64_t>(entry >= count);
    const uintptr_t row = products + entry * (kDofs * sizeof(double));
    const double* chosen = reinterpret_cast<const double*>((zeros & empty) | (row & ~empty));
    if ((outside & ~empty) != 0 || std::isnan(chosen[0])) return false;
    for (int64_t k = 0; k < kDofs; ++k) sums[k] += slotSign * chosen[k];
    return true;
  };
  // Odd slots add, even slots subtract: taken in pairs.
  bool done = true;
  int64_t slot = 1;
  for (; slot + 1 <= slots && done; slot += 2, listing += 2 * rows) {
    done = add(listing[0], 1.0) && add(listing[rows], -1.0);
  }
  if (done && slot <= slots) done = add(listing[0], 1.0);
  for (int64_t k = 0; k < kDofs; ++k) force[k] = sums[k];
  return done;
}

enum class Lookup { either, range, named, marked };

template <bool bigEndian, int64_t kDofs, bool mayRead, Lookup lookup>
bool sumElementForces(const AssemblyPass& pass, int64_t node, const int32_t* equations,
                      double* nodeForce) {
  const int64_t dofs = kDofs > 0 ? kDofs : pass.dofs;
  const Table<int32_t>& nodeElements = pass.t.nodeElements;
  const ElementTable& table = pass.table;
  // With a constant number of components the sums are kept in registers
  // (through nodeForce each addition would wait on the store before it);
  // the same additions in the same order.
  double local[kDofs > 0 ? kDofs : 1];
  double* force = nodeForce;
  if constexpr (kDofs > 0) {
    for (int64_t k = 0; k < kDofs; ++k) local[k] = nodeForce[k];
    force = local;
  }
  auto finish = [&](bool done) {
    if constexpr (kDofs > 0) {
      for (int64_t k = 0; k < kDofs; ++k) nodeForce[k] = local[k];
    }
    return done;
  };
  if constexpr (lookup == Lookup::range && !mayRead && kDofs > 0) {
    return finish(sumFromRange<kDofs>(table, nodeElements, node, force));
  }
  for (int64_t slot = 1; slot <= nodeElements.columns; ++slot) {
    const double slotSign = (slot % 2 == 1) ? 1.0 : -1.0;
    const int32_t m = nodeElements.at(node, slot);
    if (m == 0) continue;
    const double* products = lookup == Lookup::range    ? table.productsInRange(m)
                             : lookup == Lookup::named  ? table.productsOfNamed(m)
                             : lookup == Lookup::marked ? table.productsOfMarked(m)
                                                        : table.productsOf(m);
    if (products != nullptr) {
      // The sums of the degrees of freedom with a nonzero code are never
      // used: added to all the same, without a test.
      for (int64_t k = 0; k < dofs; ++k) force[k] += slotSign * products[k];
      continue;
    }
    if (!mayRead) return finish(false);
    int32_t status = 0;
    const unsigned char* bytes = directRecordBytes(pass.channel, m, pass.bytesNeeded, status);
    if (bytes == nullptr) {
      printReadFailure(m);
      return finish(true);
    }
    if (elementStateAt(bytes, bigEndian, dofs) < 0) continue;
    const double elementForce = elementForceAt(bytes, bigEndian, dofs);
    if (elementForce == 0.0) continue;
    for (int64_t k = 0; k < dofs; ++k) {
      if (equations[k] == 0) continue;  // a nonzero code
      force[k] += (slotSign * elementForce) * elementDirectionAt(bytes, bigEndian, k);
    }
  }
  return finish(true);
}

void addNodeValueTerms(const ProblemDescription& p, StepTables& t, int64_t node,
                       const int32_t* equations) {
  if (t.nodeDisplacements.rows.data == nullptr) return;
  const int64_t row = t.nodeDisplacements.rowOf(static_cast<int32_t>(node));
  for (int64_t k = 1; k <= p.nodeValues.columns; ++k) {
    const float value = p.nodeValues.at(node, k);
    if (value == 0.0f) continue;
    const int32_t e = equations[k - 1];
    if (e >= 1) t.rhs.data[e - 1] += static_cast<double>(value) * t.nodeDisplacements.rows.at(row, k);
  }
}

using SumForces = bool (*)(const AssemblyPass&, int64_t, const int32_t*, double*);

template <bool mayRead>
SumForces sumForcesFor(int64_t dofs, bool bigEndian, const ElementTable& table) {
  if constexpr (mayRead) {
    constexpr Lookup kEither = Lookup::either;
    if (dofs == 3) {
      return bigEndian ? &sumElementForces<true, 3, true, kEither> : &sumElementForces<false, 3, true, kEither>;
    }
    return bigEndian ? &sumElementForces<true, 0, true, kEither> : &sumElementForces<false, 0, true, kEither>;
  } else {  // nothing read: the byte order does not matter
    if (table.namedBits) {
      return dofs == 3 ? &sumElementForces<false, 3, false, Lookup::marked>
                       : &sumElementForces<false, 0, false, Lookup::marked>;
    }
    if (table.numbers) {
      return dofs == 3 ? &sumElementForces<false, 3, false, Lookup::named>
                       : &sumElementForces<false, 0, false, Lookup::named>;
    }
    return dofs == 3 ? &sumElementForces<false, 3, false, Lookup::range>
                     : &sumElementForces<false, 0, false, Lookup::range>;
  }
}

// Assembles the nodes from first to last. Without mayRead, the nodes that
// need a record read from el.unf are left untouched and listed in `left`.
// Each node writes only its own entries of rhs. With a constant number of
// components (kDofs, the usual three) a node's sums and numbers are held in
// registers instead of memory cleared and walked at every node.
template <bool mayRead, int64_t kDofs>
void assembleNodesOf(const AssemblyPass& pass, int64_t first, int64_t last, std::vector<int64_t>* left) {
  const ProblemDescription& p = pass.p;
  StepTables& t = pass.t;
  const int64_t dofs = kDofs > 0 ? kDofs : pass.dofs;
  const SumForces sumForces = sumForcesFor<mayRead>(dofs, channelIsBigEndian(pass.channel), pass.table);
  constexpr size_t kFixed = kDofs > 0 ? static_cast<size_t>(kDofs) : 1;
  double fixedForce[kFixed];
  int32_t fixedEquations[kFixed];
  std::vector<double> someForce(kDofs > 0 ? 0 : static_cast<size_t>(dofs));
  std::vector<int32_t> someEquations(kDofs > 0 ? 0 : static_cast<size_t>(dofs));
  double* nodeForce = kDofs > 0 ? fixedForce : someForce.data();
  int32_t* equations = kDofs > 0 ? fixedEquations : someEquations.data();
  for (int64_t node = first; node <= last; ++node) {
    for (int64_t k = 0; k < dofs; ++k) nodeForce[k] = 0.0;
    equationNumbersOfNode(p, static_cast<int32_t>(node), equations);
    if (!sumForces(pass, node, equations, nodeForce)) {
      left->push_back(node);
      continue;
    }
    for (int64_t k = 1; k <= dofs; ++k) {
      const int32_t e = equations[k - 1];
      if (e == 0) continue;  // a nonzero code
      t.rhs.data[e - 1] = static_cast<double>(t.nodeLoads.at(node, k)) - nodeForce[k - 1];
    }
    if (nodeHasValues(p, static_cast<int32_t>(node))) addNodeValueTerms(p, t, node, equations);
  }
}

template <bool mayRead>
void assembleNodes(const AssemblyPass& pass, int64_t first, int64_t last, std::vector<int64_t>* left) {
  if (pass.dofs == 3) {
    assembleNodesOf<mayRead, 3>(pass, first, last, left);
  } else {
    assembleNodesOf<mayRead, 0>(pass, first, last, left);
  }
}

// The nodes in blocks, handed out in ascending order to the threads that
// ask; block b's nodes that need a record read are listed in left[b].
constexpr int64_t kNodesPerBlock = 4096;

struct NodeBlocks {
  explicit NodeBlocks(int64_t nodes)
      : nodes(nodes), count((nodes + kNodesPerBlock - 1) / kNodesPerBlock), left(static_cast<size_t>(count)) {}
  int64_t nodes;
  int64_t count;
  std::atomic<int64_t> next{0};
  std::vector<std::vector<int64_t>> left;
};

void assembleBlocks(const AssemblyPass& pass, NodeBlocks& blocks) {
  for (int64_t b = blocks.next.fetch_add(1); b < blocks.count; b = blocks.next.fetch_add(1)) {
    const int64_t first = b * kNodesPerBlock + 1;
    assembleNodes<false>(pass, first, std::min(blocks.nodes, first + kNodesPerBlock - 1),
                         &blocks.left[static_cast<size_t>(b)]);
  }
}

}  // namespace

void assembleRhs(const ProblemDescription& p, StepTables& t, int32_t elementChannel,
                 const ElementTableLimits& limits) {
  const int64_t nodes = p.nodeCodes.rows;
  const int64_t dofs = p.nodeCodes.columns;
  if (nodes <= 0) return;
  ElementTable table;
  buildElementTable(table, elementChannel, dofs, namedRecords(t.nodeElements), t.nodeElements, limits);
  const AssemblyPass pass{p, t, table, elementChannel, dofs, elementRecordBytes(dofs)};

  if (table.count == 0) {  // every record read where it is named
    assembleNodes<true>(pass, 1, nodes, nullptr);
    return;
  }
  // From the table, on two threads when there are many nodes; the nodes
  // that need a read of el.unf (a read failure's line among them) are then
  // done here, in ascending order, so that the lines keep their order.
  // Blocks of nodes go to whichever thread is free, so that neither waits
  // long on the other at the end; each block lists its own nodes left.
  NodeBlocks blocks(nodes);
  if (nodes >= kNodesForTwoThreads && std::thread::hardware_concurrency() > 1) {
    std::thread other;
    try {
      other = platform::startHelperThread([&] { assembleBlocks(pass, blocks); });
    } catch (const std::system_error&) {
      // No second thread to be had: this one takes every block.
    }
    assembleBlocks(pass, blocks);
    if (other.joinable()) other.join();
  } else {
    assembleBlocks(pass, blocks);
  }
  std::vector<int64_t> left;
  for (const std::vector<int64_t>& blockLeft : blocks.left) left.insert(left.end(), blockLeft.begin(), blockLeft.end());
  for (int64_t node : left) assembleNodes<true>(pass, node, node, nullptr);
}

float computeBmax(const Table<double>& rhs) {
  // Eight running maxima, so that each step need not wait for the one
  // before: the largest magnitude that is not NaN is the same in any order.
  constexpr int64_t kLanes = 8;
  float lanes[kLanes] = {};
  const int64_t size = rhs.size();
  int64_t j = 0;
  for (; j + kLanes <= size; j += kLanes) {
    for (int64_t k = 0; k < kLanes; ++k) {
      const float magnitude = static_cast<float>(std::fabs(rhs.data[j + k]));
      lanes[k] = magnitude > lanes[k] ? magnitude : lanes[k];
    }
  }
  float maximum = 0.0f;
  for (; j < size; ++j) {
    const float magnitude = static_cast<float>(std::fabs(rhs.data[j]));
    if (magnitude > maximum) maximum = magnitude;
  }
  for (float lane : lanes) {
    if (lane > maximum) maximum = lane;
  }
  return maximum;
}

}  // namespace vardo

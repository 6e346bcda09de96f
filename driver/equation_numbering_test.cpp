/*
 * Checks the derived numbering against hand-worked tables and against a plain scan that counts
 * zero codes from node 1 each time, then checks the value-row test. makeProblem builds the tables
 * and derives the numbering at once, so a case can ask for numbers straight away. Each case
 * releases its problem's tables itself at the end.
 */
#include "driver/equation_numbering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace vardo {
namespace {

// A description with the given codes (and optional values), row by row.
ProblemDescription makeProblem(int32_t nodes, int32_t dofs, const std::vector<int32_t>& codesByRow,
                               const std::vector<float>& valuesByRow = {}) {
  ProblemDescription p;
  p.nodeCount = nodes;
  p.dofPerNode = dofs;
  createTable(p.nodeCodes, nodes, dofs);
  createTable(p.nodeValues, nodes, dofs);
  for (int32_t n = 1; n <= p.nodeCodes.rows; ++n)
    for (int32_t d = 1; d <= p.nodeCodes.columns; ++d) {
      // Place in the row-by-row list: with 3 degrees of freedom, node 2's first is index 3. Cells
      // past the end of a shorter list are left as createTable made them.
      size_t i = static_cast<size_t>((n - 1) * dofs + (d - 1));
      if (i < codesByRow.size()) p.nodeCodes.at(n, d) = codesByRow[i];
      if (i < valuesByRow.size()) p.nodeValues.at(n, d) = valuesByRow[i];
    }
  // Derived only once the codes are in place, since the counts are taken from them.
  deriveEquationNumbering(p);
  return p;
}

// The numbers of the node as the assembly gets them, one degree of freedom.
int32_t numberOf(const ProblemDescription& p, int32_t node, int32_t dof) {
  // Room for the whole row, because equationNumbersOfNode writes a number for every column even
  // when one is wanted.
  std::vector<int32_t> numbers(static_cast<size_t>(p.nodeCodes.columns));
  equationNumbersOfNode(p, node, numbers.data());
  return numbers[static_cast<size_t>(dof - 1)];
}

// The defining scan over every node up to the one asked: the reference that
// the derived numbering must agree with.
int32_t numberByScan(const ProblemDescription& p, int32_t node, int32_t dof) {
  int32_t count = 0;
  for (int64_t r = 1; r <= node && r <= p.nodeCodes.rows; ++r) {
    for (int64_t c = 1; c <= p.nodeCodes.columns; ++c) {
      const bool asked = (r == node && c == dof);
      if (p.nodeCodes.at(r, c) == 0) {
        ++count;
        if (asked) return count;
      } else if (asked) {
        return 0;
      }
    }
  }
  // Reached only when the node or degree of freedom asked for is outside the table.
  return 0;
}

struct NumberCase {
  int32_t node, dof, expected;
};

// The counts before the nodes are 0, 0 and 2, so node 3 starts at 3.
TEST(EquationNumber, FixedFirstNodeThenFreeNodes) {
  ProblemDescription p = makeProblem(3, 2, {1, 1, 0, 0, 0, 0});
  for (NumberCase c : {NumberCase{1, 1, 0}, {1, 2, 0}, {2, 1, 1}, {2, 2, 2}, {3, 1, 3}, {3, 2, 4}}) {
    EXPECT_EQ(numberOf(p, c.node, c.dof), c.expected) << c.node << "," << c.dof;
    EXPECT_EQ(numberByScan(p, c.node, c.dof), c.expected);
  }
  EXPECT_EQ(freeDegreeCount(p), 4);
  releaseProblemTables(p);
}

// Only a code of exactly 0 takes a number: node 1 uses 1 and 2 around its 5, and node 2 goes on
// with 3 after its -1.
TEST(EquationNumber, NonzeroCodesOfAnySignUseNoNumber) {
  ProblemDescription p = makeProblem(2, 3, {0, 5, 0, -1, 0, 0});
  for (NumberCase c : {NumberCase{1, 1, 1}, {1, 2, 0}, {1, 3, 2}, {2, 1, 0}, {2, 2, 3}, {2, 3, 4}}) {
    EXPECT_EQ(numberOf(p, c.node, c.dof), c.expected) << c.node << "," << c.dof;
    EXPECT_EQ(numberByScan(p, c.node, c.dof), c.expected);
  }
  releaseProblemTables(p);
}

// With no columns, zero or negative, the loops over degrees of freedom never run, so nothing is
// counted and no value is found.
TEST(EquationNumber, NoDegreesOfFreedom) {
  for (int32_t dofs : {0, -4}) {
    ProblemDescription p = makeProblem(3, dofs, {});
    EXPECT_EQ(freeDegreeCount(p), 0);
    for (int32_t node = 1; node <= 3; ++node) EXPECT_FALSE(nodeHasValues(p, node));
    releaseProblemTables(p);
  }
}

TEST(EquationNumber, DerivedNumberingAgreesWithScanOnRandomTables) {
  // The fixed seed gives the same tables on every run, so a failing round can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 50; ++round) {
    // From 0 to 39 nodes and 0 to 4 degrees of freedom, so empty tables can come up too.
    int32_t nodes = static_cast<int32_t>(random() % 40);
    int32_t dofs = static_cast<int32_t>(random() % 5);
    std::vector<int32_t> codes(static_cast<size_t>(nodes * dofs));
    // About a third of the codes are drawn from -2 to 2, which can give 0 again; the rest are 0.
    for (auto& c : codes) c = (random() % 3 == 0) ? static_cast<int32_t>(random() % 5) - 2 : 0;
    ProblemDescription p = makeProblem(nodes, dofs, codes);
    std::vector<int32_t> ofNode(static_cast<size_t>(dofs));
    for (int32_t n = 1; n <= nodes; ++n) {
      equationNumbersOfNode(p, n, ofNode.data());
      for (int32_t d = 1; d <= dofs; ++d) {
        ASSERT_EQ(ofNode[static_cast<size_t>(d - 1)], numberByScan(p, n, d)) << n << "," << d;
      }
    }
    releaseProblemTables(p);
  }
}

TEST(NodeHasValues, ZerosOfEitherSignAreNoValuesButNaNIs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Node 2 counts because a NaN compares unequal to 0.0; node 3 has its value in the second
  // column, so the test must look past the first.
  ProblemDescription p = makeProblem(4, 2, {}, {0.0f, -0.0f, nan, 0.0f, 0.0f, 2.5f, 0.0f, 0.0f});
  EXPECT_FALSE(nodeHasValues(p, 1));
  EXPECT_TRUE(nodeHasValues(p, 2));
  EXPECT_TRUE(nodeHasValues(p, 3));
  EXPECT_FALSE(nodeHasValues(p, 4));
  releaseProblemTables(p);
}

}  // namespace
}  // namespace vardo

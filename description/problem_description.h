// The one problem description of the run: everything COMNEL.DAT holds.
#pragma once

#include <array>
#include <cstdint>

#include "datafiles/table.h"

namespace vardo {

inline constexpr int kTextWidth = 255;
inline constexpr int kLabelWidth = 20;

using TextField = std::array<char, kTextWidth>;
using LabelField = std::array<char, kLabelWidth>;

struct ProblemDescription {
  // Header line.
  int32_t nodeCount = 0;
  int32_t codeLineCount = 0;
  int32_t valueLineCount = 0;
  int32_t headerInt4 = 0;
  int32_t dofPerNode = 0;
  int32_t slotsPerNode = 0;
  int32_t headerInt7 = 0;

  // Node tables: nodeCount rows by dofPerNode columns (negative counts as 0).
  Table<int32_t> nodeCodes;   // 0: free, the degree of freedom has an equation
  Table<float> nodeValues;

  // Carried groups.
  std::array<int32_t, 5> controlInts{};
  std::array<float, 5> tableReals1{};
  std::array<float, 5> tableReals2{};
  std::array<float, 5> tableReals3{};
  std::array<float, 5> tableReals4{};
  std::array<float, 5> tableReals5{};
  std::array<float, 5> tableReals6{};
  std::array<int32_t, 5> tableInts{};
  int32_t paramInt1 = 0;
  float paramReal1 = 0.0f;
  int32_t paramInt2 = 0;
  int32_t paramInt3 = 0;
  int32_t paramInt4 = 0;
  float paramReal2 = 0.0f;

  // Equation line.
  int32_t equationCount = 0;

  // Step line.
  std::array<int32_t, 4> loadHeader{};
  float bmax = 0.0f;
  float stepReal = 0.0f;
  int32_t stepInt = 0;

  // Text and label lines, blank-filled to their full width.
  TextField text1 = blankText();
  TextField text2 = blankText();
  TextField text3 = blankText();
  LabelField label1 = blankLabel();
  LabelField label2 = blankLabel();
  LabelField label3 = blankLabel();
  LabelField label4 = blankLabel();

  // Derived once after the read (by the driver): the number of free degrees
  // of freedom on the nodes before each node, so that the equation numbers of
  // a node come without scanning the nodes before it. One entry per node
  // (index node - 1), nodeCount + 1 entries in all, the last one being the
  // number of free degrees of freedom.
  Table<int32_t> freeBeforeNode;

  static TextField blankText() { TextField t; t.fill(' '); return t; }
  static LabelField blankLabel() { LabelField l; l.fill(' '); return l; }
};

// Releases the tables that the description owns.
void releaseProblemTables(ProblemDescription& problem);

}  // namespace vardo

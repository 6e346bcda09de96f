// The data files of a load step besides COMNEL.DAT: TEMP.DAT, nei.unf, the
// load-step file, el.unf, u.UNF and b.UNF.
#pragma once

#include <cstdint>
#include <string>

#include "description/problem_description.h"

namespace vardo {

// TEMP.DAT: its first free-form value is the load step.
int32_t readLoadStep(int32_t channel);

// nei.unf: the first record holds nodeElements whole, node index fastest.
void readNodeElements(Table<int32_t>& nodeElements, int32_t channel);

// The six-character name of a step's load file: "7.unf " for 7, "42.unf" for
// 42, blank outside 1 to 99.
std::string loadStepFileName(int32_t loadStep);

// The load-step file: loadHeader 1 to 4, then nodeLoads in storage order,
// in one free-form read. Step 0 opens no file: the header becomes 0, 1, 0, 0
// and every load 0.0.
void readLoadStep(ProblemDescription& problem, Table<float>& nodeLoads, int32_t loadStep,
                  int32_t channel);

// el.unf for direct access: record length 8 x dofPerNode + 56 four-byte units.
void openElementFile(const ProblemDescription& problem, int32_t channel);
int32_t elementRecordLength(int32_t dofPerNode);

// One element record: direction has dofPerNode components (a table of
// dofPerNode x 1, made by the reader of the records).
struct ElementRecord {
  Table<double> direction;
  double elementValue1 = 0.0;
  double elementValue2 = 0.0;
  double elementValue3 = 0.0;
  double elementForce = 0.0;
  double elementValue5 = 0.0;
  double elementValue6 = 0.0;
  int32_t elementState = 0;
  float elementExtra = 0.0f;
};

// Reads element record m with the status request: 0, or the failure's
// number (25, 36, 39, 67) with the channel left usable.
int32_t readElementRecord(int32_t channel, int32_t m, ElementRecord& record);

// u.UNF: the first record holds nodeDisplacements whole.
void readNodeDisplacements(Table<double>& nodeDisplacements, int32_t channel);

// b.UNF: one record holding rhs, entry 1 first; the file must exist.
void writeRhs(const Table<double>& rhs, int32_t channel);

}  // namespace vardo

// The data files of a load step besides COMNEL.DAT: TEMP.DAT, nei.unf, the
// load-step file, el.unf, u.UNF and b.UNF.
#pragma once

#include <cstdint>
#include <cstring>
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

// The bytes of an element record that hold its fields.
inline int64_t elementRecordBytes(int64_t dofPerNode) { return 8 * dofPerNode + 56; }

// Reads element record m with the status request: 0, or the failure's
// number (25, 36, 39, 67) with the channel left usable.
int32_t readElementRecord(int32_t channel, int32_t m, ElementRecord& record);

// The fields of an element record from its bytes (directRecordBytes), in the
// channel's byte order; direction has as many components as it is long. The
// fields lie back to back from the record's first byte: the direction, six
// real64, elementState, elementExtra.
inline void decodeElementRecord(const unsigned char* bytes, bool bigEndian, ElementRecord& record) {
  auto real64At = [bigEndian](const unsigned char* at) {
    uint64_t bits;
    std::memcpy(&bits, at, 8);
    if (bigEndian) bits = __builtin_bswap64(bits);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
  };
  auto bits32At = [bigEndian](const unsigned char* at) {
    uint32_t bits;
    std::memcpy(&bits, at, 4);
    return bigEndian ? __builtin_bswap32(bits) : bits;
  };
  const int64_t dofs = record.direction.size();
  for (int64_t k = 0; k < dofs; ++k) record.direction.data[k] = real64At(bytes + 8 * k);
  bytes += 8 * dofs;
  record.elementValue1 = real64At(bytes);
  record.elementValue2 = real64At(bytes + 8);
  record.elementValue3 = real64At(bytes + 16);
  record.elementForce = real64At(bytes + 24);
  record.elementValue5 = real64At(bytes + 32);
  record.elementValue6 = real64At(bytes + 40);
  record.elementState = static_cast<int32_t>(bits32At(bytes + 48));
  const uint32_t extra = bits32At(bytes + 52);
  std::memcpy(&record.elementExtra, &extra, 4);
}

// u.UNF: the first record holds nodeDisplacements whole.
void readNodeDisplacements(Table<double>& nodeDisplacements, int32_t channel);

// b.UNF: one record holding rhs, entry 1 first; the file must exist.
void writeRhs(const Table<double>& rhs, int32_t channel);

}  // namespace vardo

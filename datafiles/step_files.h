// The data files of a load step besides COMNEL.DAT: TEMP.DAT, nei.unf, the
// load-step file, el.unf, u.UNF and b.UNF.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/table.h"

namespace vardo {

// TEMP.DAT: its first free-form value is the load step.
int32_t readStepNumber(int32_t channel);

// nei.unf: the first record holds nodeElements whole, node index fastest.
void readNodeElements(Table<int32_t>& nodeElements, int32_t channel);

// The six-character name of a step's load file: "7.unf " for 7, "42.unf" for
// 42, blank outside 1 to 99.
std::string loadStepFileName(int32_t loadStep);

// The load-step file: loadHeader 1 to 4, then nodeLoads in storage order,
// in one free-form read. Step 0 opens no file: the header becomes 0, 1, 0, 0
// and every load 0.0.
void readStepLoads(std::array<int32_t, 4>& loadHeader, Table<float>& nodeLoads, int32_t loadStep,
                   int32_t channel);

// el.unf for direct access: record length 8 x dofPerNode + 56 four-byte units.
void openElementFile(int32_t dofPerNode, int32_t channel);
int32_t elementRecordLength(int32_t dofPerNode);

// The bytes of an element record that hold its fields.
inline int64_t elementRecordBytes(int64_t dofPerNode) { return 8 * dofPerNode + 56; }

// The fields of an element record from its bytes (directRecordBytes), in
// the channel's byte order. The fields lie back to back from the record's
// first byte: the direction (dofPerNode real64), six real64, elementState,
// elementExtra. The assembly needs only some, one field at a time:
inline double elementReal64At(const unsigned char* at, bool bigEndian) {
  uint64_t bits;
  std::memcpy(&bits, at, 8);
  if (bigEndian) bits = __builtin_bswap64(bits);
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}
inline uint32_t elementBits32At(const unsigned char* at, bool bigEndian) {
  uint32_t bits;
  std::memcpy(&bits, at, 4);
  return bigEndian ? __builtin_bswap32(bits) : bits;
}
inline double elementDirectionAt(const unsigned char* bytes, bool bigEndian, int64_t k) {
  return elementReal64At(bytes + 8 * k, bigEndian);  // k from 0
}
inline double elementForceAt(const unsigned char* bytes, bool bigEndian, int64_t dofPerNode) {
  return elementReal64At(bytes + 8 * dofPerNode + 24, bigEndian);
}
inline int32_t elementStateAt(const unsigned char* bytes, bool bigEndian, int64_t dofPerNode) {
  return static_cast<int32_t>(elementBits32At(bytes + 8 * dofPerNode + 48, bigEndian));
}

// Every field of an element record in record order, with its offset from
// the record's first byte and its kind, for a reader that shows them all
// (the inspector's dump): direction1 to directionD, elementValue1 to 3,
// elementForce, elementValue5 and 6, elementState, elementExtra.
enum class ElementFieldKind { real64, int32, real32 };
struct ElementField {
  std::string name;
  int64_t offset;
  ElementFieldKind kind;
};
std::vector<ElementField> elementRecordFields(int64_t dofPerNode);

// u.UNF: its first record holds every node's displacements, nodeCount x
// dofPerNode values column by column. Read through a small piece, keeping
// only the rows of `nodes` (ascending node numbers): rows.at(r, k) is node
// nodes[r - 1]'s value k. Failures: 24, 39, 67.
void readNodeDisplacementRows(int64_t nodeCount, int64_t dofPerNode, const std::vector<int32_t>& nodes,
                              Table<double>& rows, int32_t channel);

// b.UNF: one record holding rhs, entry 1 first; the file must exist.
void writeRhs(const Table<double>& rhs, int32_t channel);

}  // namespace vardo

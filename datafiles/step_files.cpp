/*
 * Moves the data of a load step between fixed-name files and tables that the caller has already
 * sized. Apart from openElementFile, which leaves its channel open for the caller, each function
 * that uses a channel opens, transfers and closes it itself. A step number, such as readStepNumber
 * returns, selects the file readStepLoads reads.
 */
#include "datafiles/step_files.h"

#include <cstring>

#include "datafiles/channel.h"
#include "datafiles/free_form_channels.h"

namespace vardo {

int32_t readStepNumber(int32_t channel) {
  int32_t loadStep = 0;
  openChannel(channel, "TEMP.DAT", "OLD");
  freeFormRead(channel, {item(loadStep)});
  closeChannel(channel);
  return loadStep;
}

void readNodeElements(Table<int32_t>& nodeElements, int32_t channel) {
  openChannel(channel, "nei.unf", "OLD", Organization::sequentialBinary);
  const RecordTarget target{nodeElements.data, nodeElements.size(), 4};
  readSequentialRecord(channel, {&target, 1});
  closeChannel(channel);
}

// The name is six characters long in each case: 7 gives "7.unf" and a blank, 12 gives "12.unf",
// and numbers outside 1 to 99 give six blanks.
std::string loadStepFileName(int32_t loadStep) {
  if (loadStep >= 1 && loadStep <= 9) return std::to_string(loadStep) + ".unf ";
  if (loadStep >= 10 && loadStep <= 99) return std::to_string(loadStep) + ".unf";
  return std::string(6, ' ');
}

void readStepLoads(std::array<int32_t, 4>& loadHeader, Table<float>& nodeLoads, int32_t loadStep,
                   int32_t channel) {
  // Step 0 has no file: the channel is left alone and the results are set here.
  if (loadStep == 0) {
    for (int64_t i = 0; i < nodeLoads.size(); ++i) nodeLoads.data[i] = 0.0f;
    loadHeader = {0, 1, 0, 0};
    return;
  }
  openChannel(channel, loadStepFileName(loadStep), "OLD");
  freeFormRead(channel, {items(loadHeader.data(), 4), items(nodeLoads.data, nodeLoads.size())});
  closeChannel(channel);
}

// For 3 directions this is 24 + 56 = 80 bytes, the end of the last field in
// elementRecordFields(3).
int32_t elementRecordLength(int32_t dofPerNode) {
  // Computed from dofPerNode as held, with 32-bit wrap-around as the other
  // stages compute it; a length below 1 is refused at the open.
  return static_cast<int32_t>(8u * static_cast<uint32_t>(dofPerNode) + 56u);
}

void openElementFile(int32_t dofPerNode, int32_t channel) {
  openChannel(channel, "el.unf", "OLD", Organization::directBinary,
              elementRecordLength(dofPerNode));
}

std::vector<ElementField> elementRecordFields(int64_t dofPerNode) {
  std::vector<ElementField> fields;
  for (int64_t k = 0; k < dofPerNode; ++k) {
    fields.push_back({"direction" + std::to_string(k + 1), 8 * k, ElementFieldKind::real64});
  }
  const int64_t values = 8 * dofPerNode;  // the six real64 after the direction
  for (const char* name : {"elementValue1", "elementValue2", "elementValue3", "elementForce",
                           "elementValue5", "elementValue6"}) {
    // The difference counts the named values already added. With dofPerNode 3, elementForce is the
    // fourth, at 24 + 8 x 3 = 48.
    fields.push_back({name, values + 8 * static_cast<int64_t>(fields.size() - dofPerNode), ElementFieldKind::real64});
  }
  fields.push_back({"elementState", values + 48, ElementFieldKind::int32});
  fields.push_back({"elementExtra", values + 52, ElementFieldKind::real32});
  return fields;
}

// The nodes are 1-based and must be in ascending order, because the search moves only forward
// through the record. With nodeCount 5, dofPerNode 2 and nodes 2 and 5, it picks positions 1, 4, 6
// and 9 for rows.data[0] to [3].
void readNodeDisplacementRows(int64_t nodeCount, int64_t dofPerNode, const std::vector<int32_t>& nodes,
                              Table<double>& rows, int32_t channel) {
  openChannel(channel, "u.UNF", "OLD", Organization::sequentialBinary);
  // The values wanted, in the order of the record: node nodes[r]'s value k
  // stands at (k - 1) x nodeCount + nodes[r] - 1.
  const int64_t perColumn = static_cast<int64_t>(nodes.size());
  // Kept outside the callback so that each piece resumes where the last one stopped.
  int64_t column = 0;  // 0-based, with r the next row wanted in it
  int64_t r = 0;
  constexpr int64_t kPieceValues = 16384;  // 128 KiB
  readSequentialRecordInPieces(channel, nodeCount * dofPerNode, 8, kPieceValues,
                               [&](int64_t first, const unsigned char* values, int64_t count) {
                                 // The first test keeps an empty node list from being indexed, the
                                 // second stops after the last column.
                                 while (perColumn > 0 && column < dofPerNode) {
                                   const int64_t at = column * nodeCount + nodes[static_cast<size_t>(r)] - 1;
                                   if (at >= first + count) return;
                                   std::memcpy(&rows.data[column * perColumn + r], values + (at - first) * 8, 8);
                                   if (++r == perColumn) {
                                     r = 0;
                                     ++column;
                                   }
                                 }
                               });
  closeChannel(channel);
}

// The whole table becomes one record that replaces the file's old contents.
void writeRhs(const Table<double>& rhs, int32_t channel) {
  openChannel(channel, "b.UNF", "OLD", Organization::sequentialBinary);
  const RecordSource source{rhs.data, rhs.size(), 8};
  writeSequentialRecord(channel, {&source, 1});
  closeChannel(channel);
}

}  // namespace vardo

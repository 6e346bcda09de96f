#include "datafiles/step_files.h"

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

std::string loadStepFileName(int32_t loadStep) {
  if (loadStep >= 1 && loadStep <= 9) return std::to_string(loadStep) + ".unf ";
  if (loadStep >= 10 && loadStep <= 99) return std::to_string(loadStep) + ".unf";
  return std::string(6, ' ');
}

void readStepLoads(std::array<int32_t, 4>& loadHeader, Table<float>& nodeLoads, int32_t loadStep,
                   int32_t channel) {
  if (loadStep == 0) {
    for (int64_t i = 0; i < nodeLoads.size(); ++i) nodeLoads.data[i] = 0.0f;
    loadHeader = {0, 1, 0, 0};
    return;
  }
  openChannel(channel, loadStepFileName(loadStep), "OLD");
  freeFormRead(channel, {items(loadHeader.data(), 4), items(nodeLoads.data, nodeLoads.size())});
  closeChannel(channel);
}

int32_t elementRecordLength(int32_t dofPerNode) {
  // Computed from dofPerNode as held, with 32-bit wrap-around as the other
  // stages compute it; a length below 1 is refused at the open.
  return static_cast<int32_t>(8u * static_cast<uint32_t>(dofPerNode) + 56u);
}

void openElementFile(int32_t dofPerNode, int32_t channel) {
  openChannel(channel, "el.unf", "OLD", Organization::directBinary,
              elementRecordLength(dofPerNode));
}

void readNodeDisplacements(Table<double>& nodeDisplacements, int32_t channel) {
  openChannel(channel, "u.UNF", "OLD", Organization::sequentialBinary);
  const RecordTarget target{nodeDisplacements.data, nodeDisplacements.size(), 8};
  readSequentialRecord(channel, {&target, 1});
  closeChannel(channel);
}

void writeRhs(const Table<double>& rhs, int32_t channel) {
  openChannel(channel, "b.UNF", "OLD", Organization::sequentialBinary);
  const RecordSource source{rhs.data, rhs.size(), 8};
  writeSequentialRecord(channel, {&source, 1});
  closeChannel(channel);
}

}  // namespace vardo

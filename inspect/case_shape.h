// The shape of a case's tables, from the COMNEL.DAT beside a data file.
#pragma once

#include <cstdint>
#include <string>

namespace vardo::inspect {

struct CaseShape {
  bool known = false;
  int64_t nodeCount = 0;     // negative counts as 0, as for the tables
  int64_t slotsPerNode = 0;
  int64_t dofPerNode = 0;
  int32_t dofPerNodeAsHeld = 0;
  std::string note;          // why it is not known, when it is not
};

// Reads the header line of COMNEL.DAT in the directory with the run's reader.
CaseShape shapeFromDescription(const std::string& directory);

}  // namespace vardo::inspect

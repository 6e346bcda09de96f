#include "inspect/case_shape.h"


#include <algorithm>
#include <filesystem>

#include "datafiles/channel.h"
#include "description/description_file.h"
#include "inspect/library_calls.h"

namespace vardo::inspect {

CaseShape shapeFromDescription(const std::string& directory) {
  CaseShape shape;
  const std::string path = directory.empty() || directory == "." ? std::string(kDescriptionFileName)
                                                                  : directory + "/" + kDescriptionFileName;
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) {
    shape.note = "no COMNEL.DAT beside the file";
    return shape;
  }
  ProblemDescription problem;
  // The reader opens COMNEL.DAT in the current directory, as in a run.
  // The current directory is left alone where it is the case's: its full
  // name may be longer than the system lets a change of directory take.
  const bool here = directory.empty() || directory == ".";
  std::error_code error;
  const std::filesystem::path saved = here ? std::filesystem::path() : std::filesystem::current_path(error);
  auto failure = failureOf([&] {
    if (!here) std::filesystem::current_path(directory, error);
    readDescriptionHeader(problem, 2);  // the counts alone: no table is made
  });
  closeChannel(2);
  if (!here) std::filesystem::current_path(saved, error);
  if (failure) {
    shape.note = "the header line of COMNEL.DAT beside the file cannot be read: " + failureLine(*failure);
  } else {
    shape.known = true;
    shape.nodeCount = std::max(problem.nodeCount, 0);
    shape.slotsPerNode = std::max(problem.slotsPerNode, 0);
    shape.dofPerNode = std::max(problem.dofPerNode, 0);
    shape.dofPerNodeAsHeld = problem.dofPerNode;
  }
  releaseProblemTables(problem);
  return shape;
}

}  // namespace vardo::inspect

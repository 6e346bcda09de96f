#include "inspect/inspect_program.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  // Its lines end as it writes them, on every system.
  vardo::platform::writeLibraryStreamsUnchanged();
  return vardo::inspect::runInspect(std::vector<std::string>(argv + 1, argv + argc));
}

#include "inspect/inspect_program.h"

#include <cstdio>
#include <new>

#include "inspect/case_check.h"
#include "inspect/command_line.h"
#include "inspect/compare.h"
#include "inspect/dump.h"
#include "inspect/library_calls.h"

namespace vardo::inspect {

int runInspect(const std::vector<std::string>& arguments) {
  Options options;
  std::string message;
  if (!parseCommandLine(arguments, options, message)) {
    std::fprintf(stderr, "vardo-inspect: %s\n%s", message.c_str(), kUsage);
    return 2;
  }
  if (options.command == Command::help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.command == Command::version) {  // the version of the vardo it comes with
    std::fputs("vardo-inspect " VARDO_VERSION "\n", stdout);
    return 0;
  }
  if (!setUpByteOrder(options.bigEndian, message)) {
    std::fprintf(stderr, "vardo-inspect: %s\n", message.c_str());
    return 2;
  }
  // Memory the inspector's own work cannot have ends it with a line and the
  // status of a command that could not run, never with an abort.
  try {
    switch (options.command) {
      case Command::dump: return runDump(options);
      case Command::compare: return runCompare(options);
      case Command::check: return runCheck(options);
      case Command::none:
      case Command::help:
      case Command::version: break;
    }
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("vardo-inspect: failure: out of memory; the command could not finish\n", stderr);
  }
  return 2;
}

}  // namespace vardo::inspect

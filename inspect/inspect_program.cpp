#include "inspect/inspect_program.h"

#include <cstdio>
#include <new>

#include "inspect/case_check.h"
#include "inspect/command_line.h"
#include "inspect/compare.h"
#include "inspect/dump.h"
#include "inspect/library_calls.h"
#include "inspect/output.h"
#include "inspect/summary.h"

namespace vardo::inspect {

int runInspect(const std::vector<std::string>& arguments) {
  Options options;
  std::string message;
  if (!parseCommandLine(arguments, options, message)) {
    errorLine(message);
    const std::string usage = withSystemLineEnds(kUsage);
    std::fputs(usage.c_str(), stderr);
    return 2;
  }
  if (options.command == Command::help) {
    std::fputs(withSystemLineEnds(kUsage).c_str(), stdout);
    return 0;
  }
  if (options.command == Command::version) {  // the version of the vardo it comes with
    std::fputs(withSystemLineEnds("vardo-inspect " VARDO_VERSION "\n").c_str(), stdout);
    return 0;
  }
  if (!setUpByteOrder(options.bigEndian, message)) {
    errorLine(message);
    return 2;
  }
  // Memory the inspector's own work cannot have ends it with a line and the
  // status of a command that could not run, never with an abort.
  try {
    switch (options.command) {
      case Command::dump: return runDump(options);
      case Command::compare: return runCompare(options);
      case Command::summary: return runSummary(options);
      case Command::check: return runCheck(options);
      case Command::none:
      case Command::help:
      case Command::version: break;
    }
  } catch (const std::bad_alloc&) {
    errorLine("failure: out of memory; the command could not finish");
  }
  return 2;
}

}  // namespace vardo::inspect

// The command line of vardo-inspect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardo::inspect {

enum class Command { none, dump, compare, check, help, version };
enum class DumpKind { fromName, int32, real64, elements };

struct Options {
  Command command = Command::none;
  std::vector<std::string> operands;
  bool bigEndian = false;
  DumpKind kind = DumpKind::fromName;
  std::optional<int32_t> dofPerNode;   // --dof
  bool framesOnly = false;             // --frames
  std::optional<double> tolerance;     // --tolerance
};

// False with the message when the command line cannot be taken.
bool parseCommandLine(const std::vector<std::string>& arguments, Options& options,
                      std::string& message);

extern const char* const kUsage;

}  // namespace vardo::inspect

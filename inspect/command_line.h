// The command line of vardo-inspect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardo::inspect {

enum class Command { none, dump, summary, compare, check, help, version };
// fromName: the kind is taken from the file's name, else from its contents.
enum class DumpKind { fromName, int32, real64, elements, description };
enum class Format { text, csv };

struct Options {
  Command command = Command::none;
  std::vector<std::string> operands;
  bool bigEndian = false;
  DumpKind kind = DumpKind::fromName;
  std::optional<int32_t> dofPerNode;   // --dof
  bool framesOnly = false;             // --frames
  std::optional<double> tolerance;     // --tolerance (relative)
  std::optional<double> absolute;      // --absolute
  Format format = Format::text;        // --format
  std::string caseDirectory;           // --case: whose COMNEL.DAT gives the shape
  int64_t top = 10;                    // --top: summary's largest entries
  std::string svgPath;                 // --svg: summary's picture
};

// False with the message when the command line cannot be taken.
bool parseCommandLine(const std::vector<std::string>& arguments, Options& options,
                      std::string& message);

extern const char* const kUsage;

}  // namespace vardo::inspect

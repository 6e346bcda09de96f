/*
 * Turns the argument words into an Options in one pass from left to right. The first word that is
 * no option names the command and later ones become operands, so options may stand on either side
 * of the command. The first refusal ends the parse with a message and leaves the options partly
 * filled. The number of operands is judged last, when the command is settled.
 */
#include "inspect/command_line.h"

#include <charconv>
#include <cmath>

namespace vardo::inspect {

// The operands shown for each command have to match operandCountFits, and the options the branches
// of parseCommandLine.
const char* const kUsage =
    "usage: vardo-inspect [--big-endian] dump [--kind int32|real64|elements|description] [--dof D] [--frames]\n"
    "                     [--case DIR] [--format text|csv] FILE\n"
    "       vardo-inspect [--big-endian] summary [--case DIR] [--top K] [--format text|csv] [--svg OUT] FILE...\n"
    "       vardo-inspect [--big-endian] compare [--tolerance REL] [--absolute ABS] [--case DIR]\n"
    "                     [--format text|csv] A B\n"
    "       vardo-inspect [--big-endian] check [DIR]\n"
    "       vardo-inspect --help | -h | --version\n";

namespace {

// Accepts a number only when it uses up the whole text: "12x" stops at the x and is refused, as
// are an empty text and a value out of range. The value may have been written even then, so a
// caller must not use it after false.
template <class Number>
bool parseNumber(const std::string& text, Number& value) {
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool operandCountFits(const Options& options, std::string& message) {
  size_t count = options.operands.size();
  bool fits = (options.command == Command::dump && count == 1) ||
              (options.command == Command::compare && count == 2) ||
              (options.command == Command::summary && count >= 1) ||
              (options.command == Command::check && count <= 1) || options.command == Command::help ||
              options.command == Command::version;
  if (!fits) message = "wrong number of operands";
  return fits;
}

}  // namespace

bool parseCommandLine(const std::vector<std::string>& arguments, Options& options,
                      std::string& message) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Steps i past the value, so the loop does not meet it again. The next word is taken whatever
    // it looks like, which lets `--dof -6` work.
    auto valueOf = [&](std::string& value) {
      if (i + 1 >= arguments.size()) {
        message = argument + " needs a value";
        return false;
      }
      value = arguments[++i];
      return true;
    };
    std::string value;
    if (argument == "--help" || argument == "-h") {
      // Replaces a command already named, so `dump --help` gives help. In `--help dump` the word
      // dump becomes an operand, which help accepts in any number.
      options.command = Command::help;
    } else if (argument == "--version") {
      options.command = Command::version;
    } else if (argument == "--big-endian") {
      options.bigEndian = true;
    } else if (argument == "--frames") {
      options.framesOnly = true;
    } else if (argument == "--kind") {
      if (!valueOf(value)) return false;
      if (value == "int32") options.kind = DumpKind::int32;
      else if (value == "real64") options.kind = DumpKind::real64;
      else if (value == "elements") options.kind = DumpKind::elements;
      else if (value == "description") options.kind = DumpKind::description;
      else {
        message = "--kind takes int32, real64, elements or description, not '" + value + "'";
        return false;
      }
    } else if (argument == "--dof") {
      int32_t dof = 0;
      if (!valueOf(value)) return false;
      if (!parseNumber(value, dof)) {
        message = "--dof takes an integer, not '" + value + "'";
        return false;
      }
      // No range is imposed, so zero and negative values pass.
      options.dofPerNode = dof;
    } else if (argument == "--tolerance") {
      double tolerance = 0.0;
      if (!valueOf(value)) return false;
      // from_chars also reads "inf" and "nan" as doubles, so the finite test is needed besides the
      // sign test.
      if (!parseNumber(value, tolerance) || !std::isfinite(tolerance) || !(tolerance >= 0.0)) {
        message = "--tolerance takes a finite number of 0 or more, not '" + value + "'";
        return false;
      }
      options.tolerance = tolerance;
    } else if (argument == "--absolute") {
      double absolute = 0.0;
      if (!valueOf(value)) return false;
      if (!parseNumber(value, absolute) || !std::isfinite(absolute) || !(absolute >= 0.0)) {
        message = "--absolute takes a finite number of 0 or more, not '" + value + "'";
        return false;
      }
      options.absolute = absolute;
    } else if (argument == "--format") {
      if (!valueOf(value)) return false;
      if (value == "text") options.format = Format::text;
      else if (value == "csv") options.format = Format::csv;
      else {
        message = "--format takes text or csv, not '" + value + "'";
        return false;
      }
    } else if (argument == "--case") {
      if (!valueOf(options.caseDirectory)) return false;
      if (options.caseDirectory.empty()) {
        message = "--case takes a directory";
        return false;
      }
    } else if (argument == "--top") {
      if (!valueOf(value)) return false;
      if (!parseNumber(value, options.top) || options.top < 0) {
        message = "--top takes an integer of 0 or more, not '" + value + "'";
        return false;
      }
    } else if (argument == "--svg") {
      if (!valueOf(options.svgPath)) return false;
      if (options.svgPath.empty()) {
        message = "--svg takes a file name";
        return false;
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A lone "-" does not come here, because of the size test; it is taken as a command or an
      // operand.
      message = "unknown option " + argument;
      return false;
    } else if (options.command == Command::none) {
      if (argument == "dump") options.command = Command::dump;
      else if (argument == "compare") options.command = Command::compare;
      else if (argument == "summary") options.command = Command::summary;
      else if (argument == "check") options.command = Command::check;
      else {
        message = "unknown command '" + argument + "'";
        return false;
      }
    } else {
      // Order is kept, so compare gets A before B.
      options.operands.push_back(argument);
    }
  }
  if (options.command == Command::none) {
    message = "no command given";
    return false;
  }
  return operandCountFits(options, message);
}

}  // namespace vardo::inspect

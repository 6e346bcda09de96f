/*
 * Sorts out, from the arguments alone, whether the program should run a case or just print its
 * usage or version. The arguments are first reduced to one request; for a request to print, the
 * text is built with CR LF line ends and written to the console. The caller gets either an exit
 * status or an empty optional, which leaves the run to it.
 */
#include "driver/command_line.h"

#include <string_view>

#include "datafiles/channel.h"
#include "platform/standard_streams.h"

#ifndef VARDO_VERSION
#error "VARDO_VERSION must come from the build (the version in project())"
#endif

namespace vardo {
namespace {

// Written with LF; printed with CR LF.
constexpr std::string_view kUsage = R"(Usage: vardo                run the case of the current directory
       vardo --help | -h    print this usage
       vardo --version      print the version

vardo is one stage of a structural analysis suite. Run it in the directory
of a case: it forms the right-hand-side vector of the current load step,
writes it to b.UNF, stores its largest magnitude BMAX in COMNEL.DAT and
prints BMAX. Every other argument is ignored.

Files of the current directory:
  COMNEL.DAT  problem description (text)         read, then rewritten
  TEMP.DAT    load step number N (text)          read
  N.unf       loads of step N (text)             read when N is 1 to 99
  nei.unf     elements listed at each node       read
  el.unf      element records (direct access)    read
  u.UNF       nodal displacements                read when there are node values
  b.UNF       right-hand-side vector             written (must exist)

Settings (environment variables, all optional):
  VARDO_BIG_ENDIAN=ITEM,...  binary files stored big-endian: all, a channel
                             number, or a file-name extension (.unf)
  VARDO_REPORT_LOG=PATH      also append every report to PATH
  VARDO_REPORT_FILE=PATH     append reports to PATH, not the standard error
  VARDO_CALL_CHAIN=0|1       0: no call-chain listing after a report
  VARDO_QUIET=0|1            1: show no report; the log and status still tell

Exit status: 0 after a normal run; after a failure report, the failure's
number (9 to 179, e.g. 29 for a missing file, 70 for a bad setting);
130, 1, 2 or 143 after SIGINT, SIGQUIT, SIGHUP or SIGTERM.

See the manual page: man vardo
)";

// Puts a CR before every LF, so "a\nb\n" grows from 4 to 6 characters. The input must hold bare
// LFs: a CR LF pair would come out as CR CR LF.
std::string withCrLf(std::string_view text) {
  std::string lines;
  // Room for one added CR per 32 characters; text with shorter lines merely makes the string grow
  // again.
  lines.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

}  // namespace

// The first argument that matches exactly decides: "--version --help" gives version, and "x -h"
// gives help because x is passed over.
CommandLineRequest commandLineRequest(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // A string_view must not be built from a null pointer, hence the substitute.
    std::string_view argument = argv[i] ? argv[i] : "";
    if (argument == "--help" || argument == "-h") return CommandLineRequest::help;
    if (argument == "--version") return CommandLineRequest::version;
  }
  return CommandLineRequest::run;
}

std::string usageText() { return withCrLf(kUsage); }

// The literals are joined at compile time, so VARDO_VERSION has to be a quoted string.
std::string versionText() { return withCrLf("vardo " VARDO_VERSION "\n"); }

std::optional<int> answerCommandLine(int argc, const char* const* argv) {
  std::string text;
  switch (commandLineRequest(argc, argv)) {
    case CommandLineRequest::run:
      // Returns before anything is printed or the signal handling is changed.
      return std::nullopt;
    case CommandLineRequest::help:
      text = usageText();
      break;
    case CommandLineRequest::version:
      text = versionText();
      break;
  }
  // Written as every console line of a run: a write that is refused, or a
  // reader that has gone, is failure 38 with its report, never a signal.
  platform::ignoreWriteSignals();
  writeText(kConsole, text);
  return 0;
}

}  // namespace vardo

// The command line. A run takes no arguments; only --help (or -h) and
// --version are answered, without reading or writing any file. Every other
// argument is ignored, so that a script that passes one keeps working.
#pragma once

#include <optional>
#include <string>

namespace vardo {

enum class CommandLineRequest { run, help, version };

// The first of --help, -h and --version among the arguments decides; with
// none of them the request is a run.
CommandLineRequest commandLineRequest(int argc, const char* const* argv);

// The text printed for --help and for --version, lines ending in CR LF like
// every other line the program writes.
std::string usageText();
std::string versionText();

// Answers --help or --version on the standard output: the exit status 0.
// A standard output that refuses the text, or whose reader has gone, ends
// the process with the report of 38, as a console line of a run does.
// Nothing for a run.
std::optional<int> answerCommandLine(int argc, const char* const* argv);

}  // namespace vardo

// vardo-inspect check: reads a case as a run would, in the run's order and
// by the run's rules, writes nothing, and lists every problem found. An
// error is a failure that ends a run, with its number; the first error
// listed is the failure a run on the case gives. A warning is what a run
// survives but a user would want to know.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "datafiles/step_files.h"
#include "driver/assembly.h"
#include "description/problem_description.h"
#include "inspect/command_line.h"
#include "inspect/diagnostics.h"
#include "inspect/text_walk.h"

namespace vardo::inspect {

// A text file of the case open on a channel, walked statement by statement.
struct CaseTextFile {
  CaseTextFile(std::string shownName, int32_t onChannel) : name(std::move(shownName)), channel(onChannel) {}
  std::string name;      // as the diagnostics show it
  int32_t channel = 2;
  std::string fullPath;
  TextWalk walk;
  bool ended = false;    // the data ended (24): nothing more can be read
};

// What the check has learnt of the case so far.
struct CaseState {
  ProblemDescription problem;
  bool descriptionOpened = false;
  bool headerKnown = false;       // nodeCount and the other header counts
  bool descriptionSound = false;  // read to its end with no failure
  int64_t headerLine = 0;
  int64_t equationLine = 0;
  bool loadStepKnown = false;
  int32_t loadStep = 0;
  StepTables tables;
  bool nodeElementsRead = false;
};

// The failure line of a number on a channel, as a run's report words it.
std::string failureOn(int32_t number, int32_t channel, const std::string& fullPath);

// Opens a text file of the case on the channel; false (with the error
// listed) when a run's open would fail.
bool openCaseText(CaseTextFile& file, Diagnostics& diagnostics);

// Lists a failed value of a statement: where it lies and what was wanted.
void valueFailure(CaseTextFile& file, const Statement& statement, ReadStatus status,
                  const std::string& wanted, Diagnostics& diagnostics);

// COMNEL.DAT, read and then checked against itself (the equation count).
void checkDescription(CaseState& state, Diagnostics& diagnostics);

// The whole case in the current directory.
Diagnostics checkCase();

// Exit status: 0 no error, 1 errors, 2 when the check cannot run.
int runCheck(const Options& options);

}  // namespace vardo::inspect

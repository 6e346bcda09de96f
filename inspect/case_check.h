// vardo-inspect check: reads a case as a run would, in the run's order and
// by the run's rules, writes nothing, and lists every problem found. An
// error is a failure that ends a run, with its number; the first error
// listed is the failure a run on the case gives. A warning is what a run
// survives but a user would want to know.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafiles/step_files.h"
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
  bool descriptionRead = false;   // every group read with no fault
  bool descriptionSound = false;  // and numbered, with equationCount enough
  int64_t headerLine = 0;
  int64_t equationLine = 0;
  size_t equationAt = 0;          // offset of the equation line's value
  bool loadStepKnown = false;
  int32_t loadStep = 0;
  // The run's step tables, made with the run's shapes.
  Table<int32_t> nodeElements;
  Table<float> nodeLoads;
  Table<double> nodeDisplacements;
  bool stepTablesMade = false;
  bool nodeElementsRead = false;
  bool elementsOpen = false;
};

// The failure line of a number on a channel, as a run's report words it.
std::string failureOn(int32_t number, int32_t channel, const std::string& fullPath);

// Opens a text file of the case on the channel; false (with the error
// listed) when a run's open would fail.
bool openCaseText(CaseTextFile& file, Diagnostics& diagnostics);

// Lists a failed value of a statement: where it lies and what was wanted.
void valueFailure(CaseTextFile& file, const Statement& statement, ReadStatus status,
                  const std::string& wanted, Diagnostics& diagnostics);

// Warnings of what a read accepts without a word: integers read from words
// by the truth-value rule, values left on a line after the last one read.
void acceptedSilently(CaseTextFile& file, const std::vector<size_t>& integerWords,
                      std::optional<size_t> leftOver, Diagnostics& diagnostics);

// COMNEL.DAT by the run's own reader, in the run's steps: every group, the
// numbering of the equations, the equation count (which closes the file).
void readCaseDescription(CaseState& state, CaseTextFile& file, Diagnostics& diagnostics);
void numberCaseEquations(CaseState& state, const CaseTextFile& file, Diagnostics& diagnostics);
void checkCaseEquationCount(CaseState& state, CaseTextFile& file, Diagnostics& diagnostics);

// The whole case in the current directory.
Diagnostics checkCase();

// Exit status: 0 no error, 1 errors, 2 when the check cannot run.
int runCheck(const Options& options);

}  // namespace vardo::inspect

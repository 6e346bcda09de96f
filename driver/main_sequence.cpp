#include "driver/main_sequence.h"

#include <algorithm>

#include "datafiles/byte_order_setting.h"
#include "datafiles/channel.h"
#include "datafiles/channel_numbers.h"
#include "datafiles/directory_lock.h"
#include "datafiles/fixed_layout_channels.h"
#include "datafiles/free_form_channels.h"
#include "datafiles/step_files.h"
#include "description/description_file.h"
#include "driver/assembly.h"
#include "driver/equation_numbering.h"
#include "platform/process_end.h"
#include "platform/standard_streams.h"
#include "textio/console_event_report.h"
#include "textio/failure.h"
#include "textio/run_settings.h"

namespace vardo {
namespace {

void printBmax(float bmax) {
  FreeFormWrite write;
  beginFreeFormWrite(write, kConsole);
  writeValue(write, std::string_view(" BMAX ="));
  writeValue(write, bmax);
  endFreeFormWrite(write);
}

// rhs holds equationCount entries and every free degree of freedom owns one:
// a smaller count would store outside it. Checked while COMNEL.DAT is still
// open on the channel, so that the report names it.
void checkEquationCount(const ProblemDescription& problem, int32_t channel) {
  const int64_t freeDegrees = freeDegreeCount(problem);
  if (std::max<int64_t>(problem.equationCount, 0) >= freeDegrees) return;
  FailureReport report;
  report.number = kEquationCountTooSmall;
  report.channel = channel;
  report.fileName = channelFileName(channel);
  report.detail1 = problem.equationCount;
  report.detail2 = freeDegrees;
  failRun(report);
}

}  // namespace

void runMainSequence(ProblemDescription& problem) {
  fixedLayoutWrite(kConsole, Layout::banner, {kBannerText});
  lockWorkingDirectory(kMainChannel, kDescriptionFileName);
  readProblemDescription(problem, kMainChannel);
  deriveEquationNumbering(problem);
  checkEquationCount(problem, kMainChannel);
  closeChannel(kMainChannel);
  const int32_t loadStep = readStepNumber(kMainChannel);

  StepTables tables;
  createTable(tables.nodeElements, problem.nodeCount, problem.slotsPerNode);
  createTable(tables.nodeLoads, problem.nodeCount, problem.dofPerNode);
  createTable(tables.rhs, problem.equationCount, 1);  // zeroed at creation
  readNodeElements(tables.nodeElements, kMainChannel);
  readStepLoads(problem.loadHeader, tables.nodeLoads, loadStep, kMainChannel);

  openElementFile(problem.dofPerNode, kMainChannel);
  if (problem.valueLineCount > 0) {
    createTable(tables.nodeDisplacements, problem.nodeCount, problem.dofPerNode);
    readNodeDisplacements(tables.nodeDisplacements, kDisplacementChannel);
  }
  assembleRhs(problem, tables, kMainChannel);
  closeChannel(kMainChannel);

  writeRhs(tables.rhs, kMainChannel);
  problem.bmax = computeBmax(tables.rhs);
  writeProblemDescription(problem, kMainChannel);
  printBmax(problem.bmax);

  releaseTable(tables.nodeElements);
  releaseTable(tables.nodeLoads);
  releaseTable(tables.rhs);
  releaseTable(tables.nodeDisplacements);
}

int runProgram() {
  // A closed standard stream is filled before any file of the run is
  // opened, so that none takes its place (a report or a console line would
  // otherwise land in that file); one that cannot be filled ends the run at
  // once with failure 30's status. Writes beyond the file size limit or to a
  // reader that has gone then fail with 38 instead of ending the process.
  if (!platform::fillClosedStandardStreams()) {
    platform::endProcess(platform::failureExitStatus(kOpenFailure));
  }
  platform::ignoreWriteSignals();
  startRunSettings();
  installByteOrderSetting();
  endRunOnConsoleEvents();
  // The one problem description of the run.
  static ProblemDescription problem;
  runMainSequence(problem);
  endRun();
}

}  // namespace vardo

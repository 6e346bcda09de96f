#include "driver/main_sequence.h"

#include <csignal>

#include "datafiles/byte_order_setting.h"
#include "datafiles/channel.h"
#include "datafiles/channel_numbers.h"
#include "datafiles/step_files.h"
#include "description/description_file.h"
#include "driver/assembly.h"
#include "textio/console_events.h"
#include "textio/failure.h"
#include "textio/fixed_layout.h"
#include "textio/free_form_channels.h"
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

}  // namespace

void runMainSequence(ProblemDescription& problem) {
  fixedLayoutWrite(kConsole, Layout::banner, {kBannerText});
  readProblemDescription(problem, kMainChannel);
  const int32_t loadStep = readLoadStep(kMainChannel);

  StepTables tables;
  createTable(tables.nodeElements, problem.nodeCount, problem.slotsPerNode);
  createTable(tables.nodeLoads, problem.nodeCount, problem.dofPerNode);
  createTable(tables.rhs, problem.equationCount, 1);  // zeroed at creation
  readNodeElements(tables.nodeElements, kMainChannel);
  readLoadStep(problem, tables.nodeLoads, loadStep, kMainChannel);

  openElementFile(problem, kMainChannel);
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
  // A write beyond the process's file size limit is a refused write (38,
  // with the system's text), not a silent end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  startRunSettings();
  installByteOrderSetting();
  installConsoleEventHandler();
  // The one problem description of the run.
  static ProblemDescription problem;
  runMainSequence(problem);
  endRun();
}

}  // namespace vardo

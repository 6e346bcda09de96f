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
#include "description/run_order.h"
#include "driver/equation_numbering.h"
#include "driver/assembly.h"
#include "driver/node_displacements.h"
#include "platform/large_memory.h"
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

}  // namespace

void runMainSequence(ProblemDescription& problem) {
  fixedLayoutWrite(kConsole, Layout::banner, {kBannerText});
  int32_t loadStep = 0;
  StepTables tables;
  for (RunStep step : kRunOrder) {
    switch (step) {
      case RunStep::lockDirectory:
        lockWorkingDirectory(kMainChannel, kDescriptionFileName);
        break;
      case RunStep::readDescription:
        readProblemDescription(problem, kMainChannel);
        break;
      case RunStep::numberEquations:
        deriveEquationNumbering(problem);
        break;
      case RunStep::checkEquationCount:
        checkEquationCount(problem, freeDegreeCount(problem), kMainChannel);
        closeChannel(kMainChannel);
        break;
      case RunStep::readStepNumber:
        loadStep = readStepNumber(kMainChannel);
        break;
      case RunStep::createStepTables:
        createTable(tables.nodeElements, problem.nodeCount, problem.slotsPerNode);
        createTable(tables.nodeLoads, problem.nodeCount, problem.dofPerNode);
        createTable(tables.rhs, problem.equationCount, 1);  // zeroed at creation
        break;
      case RunStep::readNodeElements:
        readNodeElements(tables.nodeElements, kMainChannel);
        break;
      case RunStep::readStepLoads:
        readStepLoads(problem.loadHeader, tables.nodeLoads, loadStep, kMainChannel);
        break;
      case RunStep::openElementFile:
        openElementFile(problem.dofPerNode, kMainChannel);
        break;
      case RunStep::readNodeDisplacements:
        if (problem.valueLineCount > 0) {
          readValueNodeDisplacements(problem, tables.nodeDisplacements, kDisplacementChannel);
        }
        break;
      case RunStep::assemble:
        assembleRhs(problem, tables, kMainChannel);
        closeChannel(kMainChannel);
        break;
      case RunStep::writeRhs:
        writeRhs(tables.rhs, kMainChannel);
        problem.bmax = computeBmax(tables.rhs);
        break;
      case RunStep::writeDescription:
        writeProblemDescription(problem, kMainChannel);
        break;
    }
  }
  printBmax(problem.bmax);

  releaseTable(tables.nodeElements);
  releaseTable(tables.nodeLoads);
  releaseTable(tables.rhs);
  releaseNodeDisplacementRows(tables.nodeDisplacements);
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
  platform::giveLargeMemoryBackWhenFreed();
  startRunSettings();
  installByteOrderSetting();
  endRunOnConsoleEvents();
  // The one problem description of the run.
  static ProblemDescription problem;
  runMainSequence(problem);
  endRun();
}

}  // namespace vardo

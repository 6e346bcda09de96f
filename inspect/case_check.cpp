#include "inspect/case_check.h"


#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "datafiles/channel.h"
#include "datafiles/channel_table.h"
#include "datafiles/directory_lock.h"
#include "description/description_file.h"
#include "inspect/library_calls.h"
#include "inspect/output.h"
#include "inspect/record_file.h"
#include "textio/failure.h"

namespace vardo::inspect {
namespace {

constexpr int32_t kMainChannel = 2;
constexpr int32_t kDisplacementChannel = 3;

// Elements named in nei.unf that name no record are listed up to this many.
constexpr int64_t kListedElements = 10;

std::string wantedText(ReadStatus status, const std::string& token, const std::string& wanted) {
  switch (status) {
    case ReadStatus::endOfData: return "the file ends where " + wanted + " is wanted";
    case ReadStatus::syntax: return "'" + token + "' is no number, where " + wanted + " is wanted";
    case ReadStatus::conversion: return "'" + token + "' does not fit " + wanted;
    case ReadStatus::ok: break;
  }
  return wanted;
}

void openFailure(const std::string& name, const FailureReport& report, Diagnostics& diagnostics) {
  diagnostics.error(name, {}, report.number, failureLine(report));
}

// TEMP.DAT: its first value is the load step.
void checkLoadStepNumber(CaseState& state, Diagnostics& diagnostics) {
  CaseTextFile file{"TEMP.DAT", kMainChannel};
  if (!openCaseText(file, diagnostics)) return;
  Statement statement(file.walk);
  if (!statement.begin()) {
    valueFailure(file, statement, ReadStatus::endOfData, "the load step", diagnostics);
  } else if (ReadStatus status = statement.take(state.loadStep); status != ReadStatus::ok) {
    valueFailure(file, statement, status, "the load step", diagnostics);
  } else {
    state.loadStepKnown = true;
  }
  closeChannel(file.channel);
}

// The step tables, created in the run's order with the run's shapes.
bool createStepTables(CaseState& state, Diagnostics& diagnostics) {
  const ProblemDescription& p = state.problem;
  StepTables& t = state.tables;
  struct Shape { const char* name; std::function<void()> create; std::string shape; };
  const Shape shapes[] = {
      {"nodeElements", [&] { createTable(t.nodeElements, p.nodeCount, p.slotsPerNode); },
       "nodeCount " + std::to_string(p.nodeCount) + " x slotsPerNode " + std::to_string(p.slotsPerNode)},
      {"nodeLoads", [&] { createTable(t.nodeLoads, p.nodeCount, p.dofPerNode); },
       "nodeCount " + std::to_string(p.nodeCount) + " x dofPerNode " + std::to_string(p.dofPerNode)},
      {"rhs", [&] { createTable(t.rhs, p.equationCount, 1); releaseTable(t.rhs); },
       "equationCount " + std::to_string(p.equationCount)},
  };
  for (const Shape& shape : shapes) {
    if (auto failure = failureOf(shape.create)) {
      diagnostics.error(kDescriptionFileName, {state.headerLine, 0, 0}, failure->number,
                        failureLine(*failure) + " [" + shape.name + ": " + shape.shape + "]");
      return false;
    }
  }
  return true;
}

// The first record of nei.unf or u.UNF into its table, as the run reads it.
bool readFirstRecord(const std::string& name, int32_t channel, const RecordTarget& target,
                     Diagnostics& diagnostics) {
  if (auto failure = failureOf([&] { openChannel(channel, name, "OLD", Organization::sequentialBinary); })) {
    openFailure(name, *failure, diagnostics);
    return false;
  }
  RecordFile file;
  file.fullPath = channelFileName(channel);
  file.fileBytes = channelFileBytes(channel);
  RecordFrame frame;
  auto failure = failureOf([&] { frame = frameSequentialRecord(channel); });
  if (!failure) failure = failureOf([&] { readSequentialRecord(channel, {&target, 1}); });
  closeChannel(channel);
  if (!failure) return true;
  std::string detail;
  if (failure->number == kTooMuchData) {
    detail = "record 1 holds " + std::to_string(frame.dataBytes) + " data bytes; the table needs " +
             std::to_string(target.count * target.elementBytes);
  } else if (frame.status != 0 && file.fileBytes == 0) {
    detail = "the file is empty";
  } else if (frame.status != 0) {
    detail = faultText(file, frame, 1);
  }
  diagnostics.error(name, {0, 0, 1}, failure->number,
                    failureLine(*failure) + (detail.empty() ? "" : " [" + detail + "]"));
  return false;
}

void checkLoadFile(CaseState& state, Diagnostics& diagnostics) {
  ProblemDescription& p = state.problem;
  const std::string fileName = loadStepFileName(state.loadStep);
  const size_t last = fileName.find_last_not_of(' ');
  CaseTextFile file{last == std::string::npos
                        ? "load step " + std::to_string(state.loadStep) + " (no file name)"
                        : fileName.substr(0, last + 1),
                    kMainChannel};
  file.fullPath = fileName;  // the name as the run hands it to the open
  if (!openCaseText(file, diagnostics)) return;
  Statement statement(file.walk);
  Table<float>& loads = state.tables.nodeLoads;
  if (!statement.begin()) {
    valueFailure(file, statement, ReadStatus::endOfData, "loadHeader(1)", diagnostics);
  } else {
    int64_t i = 0;
    ReadStatus status = ReadStatus::ok;
    for (; i < 4 && status == ReadStatus::ok && !statement.endedBySlash(); ++i) status = statement.take(p.loadHeader[i]);
    if (status != ReadStatus::ok) {
      valueFailure(file, statement, status, "loadHeader(" + std::to_string(i) + ")", diagnostics);
    } else {
      for (i = 0; i < loads.size() && !statement.endedBySlash(); ++i) {
        status = statement.take(loads.data[i]);
        if (status != ReadStatus::ok) {
          valueFailure(file, statement, status,
                       "the load of node " + std::to_string(i % loads.rows + 1) + ", dof " +
                           std::to_string(i / loads.rows + 1),
                       diagnostics);
          break;
        }
      }
    }
  }
  closeChannel(file.channel);
}

// Element numbers of nei.unf that name no record of el.unf: the run prints
// a read failure line for the first such slot of each node and goes on.
void checkElementNumbers(CaseState& state, int32_t channel, Diagnostics& diagnostics) {
  const Table<int32_t>& elements = state.tables.nodeElements;
  int64_t missing = 0;
  int64_t printed = 0;  // the run's lines: a node's first such slot ends its slots
  std::vector<bool> nodePrinted(static_cast<size_t>(elements.rows), false);
  std::string listed;
  for (int64_t slot = 1; slot <= elements.columns; ++slot) {
    for (int64_t node = 1; node <= elements.rows; ++node) {
      const int32_t m = elements.at(node, slot);
      if (m == 0 || directRecordPresence(channel, m) == 0) continue;
      if (!nodePrinted[static_cast<size_t>(node - 1)]) {
        nodePrinted[static_cast<size_t>(node - 1)] = true;
        ++printed;
      }
      if (missing++ < kListedElements) {
        listed += (listed.empty() ? "" : ", ") + std::to_string(m) + " (node " + std::to_string(node) +
                  ", slot " + std::to_string(slot) + ")";
      }
    }
  }
  if (missing == 0) return;
  diagnostics.warning("nei.unf", {0, 0, 1},
                      std::to_string(missing) + " element numbers name no record of el.unf (" +
                          std::to_string(channelFileBytes(channel)) + " bytes); " +
                          (missing > kListedElements ? "the first ten: " : "") + listed + "; the run prints " +
                          std::to_string(printed) +
                          (printed == 1 ? " read failure line" : " read failure lines") + ", one for each node at its first such slot, and skips that node's later slots");
}

// An output the run writes: it must exist, be writable and be a regular
// file, as the run's first write requires.
void checkOutput(const std::string& name, Organization organization, Diagnostics& diagnostics) {
  if (auto failure = failureOf([&] { openChannel(kMainChannel, name, "OLD", organization); })) {
    openFailure(name, *failure, diagnostics);
    return;
  }
  if (auto failure = failureOf([&] { requireWritableChannel(kMainChannel); })) {
    const char* why = failure->number == kWriteToReadOnly ? "the file can be opened for reading only"
                                                           : "not a regular file: the run would not write it";
    diagnostics.error(name, {}, failure->number, failureLine(*failure) + " [" + why + "]");
  }
  closeChannel(kMainChannel);
}

}  // namespace

std::string failureOn(int32_t number, int32_t channel, const std::string& fullPath) {
  FailureReport report;
  report.number = number;
  report.channel = channel;
  report.fileName = fullPath;
  return failureLine(report);
}

bool openCaseText(CaseTextFile& file, Diagnostics& diagnostics) {
  const std::string openName = file.fullPath.empty() ? file.name : file.fullPath;
  auto failure = failureOf([&] {
    openChannel(file.channel, openName, "OLD");
    file.walk.text = remainingText(file.channel);
  });
  if (failure) {
    openFailure(file.name, *failure, diagnostics);
    closeChannel(file.channel);
    return false;
  }
  file.fullPath = channelFileName(file.channel);
  return true;
}

void valueFailure(CaseTextFile& file, const Statement& statement, ReadStatus status,
                  const std::string& wanted, Diagnostics& diagnostics) {
  const int32_t number = failureOfStatus(status);
  Place place = placeAt(file.walk, statement.failedAt);
  if (status == ReadStatus::endOfData) {
    place.column = 0;
    file.ended = true;
  }
  diagnostics.error(file.name, place, number,
                    failureOn(number, file.channel, file.fullPath) + " [" +
                        wantedText(status, statement.failedToken(), wanted) + "]");
}

Diagnostics checkCase() {
  Diagnostics diagnostics;
  CaseState state;
  // A run first takes the directory for itself.
  if (workingDirectoryLockedByOther()) {
    diagnostics.error(kDescriptionFileName, {}, kOpenFailure,
                      failureOn(kOpenFailure, kMainChannel, fullPathOf(kDescriptionFileName)) +
                          " [another run is using this directory]");
  }
  checkDescription(state, diagnostics);
  checkLoadStepNumber(state, diagnostics);
  const ProblemDescription& p = state.problem;
  const bool shaped = state.descriptionSound && createStepTables(state, diagnostics);

  // nei.unf: read into nodeElements when the shape is known; otherwise only
  // its first record is looked for.
  const RecordTarget elementsTarget{state.tables.nodeElements.data, state.tables.nodeElements.size(), 4};
  state.nodeElementsRead = readFirstRecord("nei.unf", kMainChannel, elementsTarget, diagnostics) && shaped;

  if (shaped && state.loadStepKnown && state.loadStep != 0) checkLoadFile(state, diagnostics);

  // el.unf: opened with the record length of dofPerNode, as in the run.
  const int32_t recordLength = elementRecordLength(state.headerKnown ? p.dofPerNode : 0);
  bool elementsOpen = false;
  if (auto failure = failureOf([&] {
        openChannel(kMainChannel, "el.unf", "OLD", Organization::directBinary, recordLength);
      })) {
    FailureReport report = *failure;
    std::string detail = report.number == kInconsistentRecordLength
                             ? " [dofPerNode " + std::to_string(p.dofPerNode) + " gives the record length " +
                                   std::to_string(recordLength) + "]"
                             : "";
    diagnostics.error("el.unf", {}, report.number, failureLine(report) + detail);
  } else {
    elementsOpen = true;
  }

  // The assembly reads the element records while u.UNF is read on a second
  // channel; a failure there closes every channel, so the element numbers
  // are looked at first and listed in the run's order after it.
  Diagnostics assembly;
  if (elementsOpen && state.nodeElementsRead) checkElementNumbers(state, kMainChannel, assembly);
  if (shaped && p.valueLineCount > 0) {
    Table<double>& displacements = state.tables.nodeDisplacements;
    if (auto failure = failureOf([&] { createTable(displacements, p.nodeCount, p.dofPerNode); })) {
      diagnostics.error(kDescriptionFileName, {state.headerLine, 0, 0}, failure->number,
                        failureLine(*failure) + " [nodeDisplacements]");
    } else {
      const RecordTarget target{displacements.data, displacements.size(), 8};
      readFirstRecord("u.UNF", kDisplacementChannel, target, diagnostics);
      releaseTable(displacements);
    }
  }
  diagnostics.append(assembly);
  closeChannel(kMainChannel);

  checkOutput("b.UNF", Organization::sequentialBinary, diagnostics);
  if (state.descriptionOpened) checkOutput(kDescriptionFileName, Organization::sequentialText, diagnostics);

  releaseTable(state.tables.nodeElements);
  releaseTable(state.tables.nodeLoads);
  releaseProblemTables(state.problem);
  return diagnostics;
}

int runCheck(const Options& options) {
  std::error_code refused;
  if (!options.operands.empty() && (std::filesystem::current_path(options.operands[0], refused), refused)) {
    std::fprintf(stderr, "vardo-inspect: cannot enter %s\n", options.operands[0].c_str());
    return 2;
  }
  Diagnostics diagnostics = checkCase();
  Output out;
  for (const Diagnostic& diagnostic : diagnostics.list) out.line(diagnosticLine(diagnostic));
  out.line(summaryLine(diagnostics));
  return diagnostics.errors > 0 ? 1 : 0;
}

}  // namespace vardo::inspect

/*
 * Goes through a case directory step by step in the order of kRunOrder and gathers what it finds
 * as diagnostics, carrying on past failures. One CaseState passes through the steps: its flags say
 * what earlier steps managed to read, and a step whose inputs are missing is skipped or looks at
 * less. Channel calls that may fail are wrapped in failureOf, and the failure it gives back
 * supplies the number and text of the error. Nearly every file takes its turn on channel 2, so a
 * step has to leave that channel free for the next one. The command entry at the end enters the
 * directory, prints the list and turns the error count into an exit status.
 */
#include "inspect/case_check.h"


#include <algorithm>
#include <cctype>
#include <string_view>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "datafiles/channel.h"
#include "datafiles/channel_table.h"
#include "datafiles/directory_lock.h"
#include "description/description_file.h"
#include "description/run_order.h"
#include "inspect/library_calls.h"
#include "inspect/output.h"
#include "inspect/record_file.h"
#include "textio/failure.h"

namespace vardo::inspect {
namespace {

constexpr int32_t kMainChannel = 2;
// u.UNF gets a channel of its own because el.unf still occupies the main one when the
// displacements are read.
constexpr int32_t kDisplacementChannel = 3;

// Elements named in nei.unf that name no record are listed up to this many.
constexpr int64_t kListedElements = 10;

// Words the bracketed part of a value error. A token "abc" where the load step is due gives "'abc'
// is no number, where the load step is wanted". The ok status leaves the switch and returns the
// wanted text alone, so there is a result on each path.
std::string wantedText(ReadStatus status, const std::string& token, const std::string& wanted) {
  switch (status) {
    case ReadStatus::endOfData: return "the file ends where " + wanted + " is wanted";
    case ReadStatus::syntax: return "'" + token + "' is no number, where " + wanted + " is wanted";
    case ReadStatus::conversion: return "'" + token + "' does not fit " + wanted;
    case ReadStatus::ok: break;
  }
  return wanted;
}

// A failed open has no position inside the file, so the place stays at its default. Elsewhere a
// place is given as line, column and record, with 0 for a part that does not apply.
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
    // Set only after the value was taken without fault; checkCase looks for a load-step file only
    // when this flag is set and the step is not 0.
    state.loadStepKnown = true;
    acceptedSilently(file, statement.integerWords, statement.leftOver(), diagnostics);
  }
  // Reached from all three branches, since the next step opens another file on the same channel.
  closeChannel(file.channel);
}

// The step tables, created in the run's order with the run's shapes.
bool createStepTables(CaseState& state, Diagnostics& diagnostics) {
  const ProblemDescription& p = state.problem;
  // Pairs each creation with the text of its shape, so that a failure can show the counts that led
  // to it. The lambdas refer to state and p and must not outlive this call.
  struct Shape { const char* name; std::function<void()> create; std::string shape; };
  // The order matters: nodeElements and nodeLoads are still held when rhs is tried. The rhs table
  // is released at once because only the success of its creation is of interest here.
  const Shape shapes[] = {
      {"nodeElements", [&] { createTable(state.nodeElements, p.nodeCount, p.slotsPerNode); },
       "nodeCount " + std::to_string(p.nodeCount) + " x slotsPerNode " + std::to_string(p.slotsPerNode)},
      {"nodeLoads", [&] { createTable(state.nodeLoads, p.nodeCount, p.dofPerNode); },
       "nodeCount " + std::to_string(p.nodeCount) + " x dofPerNode " + std::to_string(p.dofPerNode)},
      {"rhs", [&] { Table<double> rhs; createTable(rhs, p.equationCount, 1); releaseTable(rhs); },
       "equationCount " + std::to_string(p.equationCount)},
  };
  for (const Shape& shape : shapes) {
    if (auto failure = failureOf(shape.create)) {
      diagnostics.error(kDescriptionFileName, {state.headerLine, 0, 0}, failure->number,
                        failureLine(*failure) + " [" + shape.name + ": " + shape.shape + "]");
      // Stops at the first table that fails. Tables already made stay in the state and are
      // released at the end of checkCase.
      return false;
    }
  }
  return true;
}

// Whether the file's first record is framed soundly in a byte order: a
// leading length that the file holds and the same length after the data
// (a record of one subrecord, the usual form).
bool soundFirstFrame(const std::string& path, int64_t fileBytes, bool bigEndian) {
  // Reads the file through its own stream, apart from the channels, so it works after the channel
  // is closed and can try either byte order.
  std::ifstream stream(path, std::ios::binary);
  auto lengthAt = [&](int64_t offset, int32_t& length) {
    unsigned char bytes[4];
    stream.seekg(offset);
    if (!stream.read(reinterpret_cast<char*>(bytes), 4)) return false;
    uint32_t bits = 0;
    // Puts the bytes together from the least significant up, whatever the machine's own order. The
    // bytes 00 00 00 10 (hex) give 16 big-endian but 268435456 little-endian, which is why a wrong
    // order seldom passes the size test below.
    for (int k = 0; k < 4; ++k) bits |= uint32_t{bytes[bigEndian ? 3 - k : k]} << (8 * k);
    length = static_cast<int32_t>(bits);
    return true;
  };
  int32_t leading = 0;
  int32_t trailing = 0;
  // The 8 is the two four-byte lengths around the data. A leading length of 16 needs a file of at
  // least 24 bytes, and its trailing copy is read at offset 20. The sum is made in 64 bits because
  // a length near the int32 limit would overflow.
  if (!lengthAt(0, leading) || leading < 0 || int64_t{leading} + 8 > fileBytes) return false;
  return lengthAt(4 + int64_t{leading}, trailing) && trailing == leading;
}

// A binary file that the run cannot read in its byte order but that reads
// soundly in the other: the setting is likely wrong or missing.
void otherByteOrder(const std::string& name, int32_t channel, const RecordFile& file, Diagnostics& diagnostics) {
  // Speaks up only when exactly the other order is sound. A record of length 0 reads the same in
  // both orders and so gives no warning, and a file under 8 bytes cannot hold both lengths.
  if (file.fileBytes < 8 || soundFirstFrame(file.fullPath, file.fileBytes, file.bigEndian) ||
      !soundFirstFrame(file.fullPath, file.fileBytes, !file.bigEndian)) {
    return;
  }
  // The name must contain a dot, or substr would throw; the callers pass nei.unf and u.UNF. For
  // nei.unf this gives ".unf".
  const std::string extension = name.substr(name.find_last_of('.'));
  diagnostics.warning(name, {0, 0, 1},
                      file.bigEndian
                          ? "record 1 reads soundly only little-endian, but the run reads this file big-endian: "
                            "leave it out of the setting VARDO_BIG_ENDIAN (or drop --big-endian)"
                          : "record 1 reads soundly only big-endian, but the run reads this file little-endian: "
                            "the setting VARDO_BIG_ENDIAN=" + extension + " (or =" + std::to_string(channel) +
                                ", or =all) makes the run read it big-endian");
}

// The first record of nei.unf or u.UNF into its table, as the run reads it.
bool readFirstRecord(const std::string& name, int32_t channel, const RecordTarget& target,
                     Diagnostics& diagnostics) {
  // Opens, frames, reads and closes in one go, so the channel is free again whatever the result.
  // True means the record filled the target; otherwise exactly one error is listed, perhaps
  // followed by a byte-order warning.
  if (auto failure = failureOf([&] { openChannel(channel, name, "OLD", Organization::sequentialBinary); })) {
    openFailure(name, *failure, diagnostics);
    return false;
  }
  // Path, size and byte order are copied while the channel is open, because the messages and the
  // byte-order test below need them after the close.
  RecordFile file;
  file.fullPath = channelFileName(channel);
  file.fileBytes = channelFileBytes(channel);
  file.bigEndian = channelIsBigEndian(channel);
  RecordFrame frame;
  // The frame is taken before the read so that its status and byte count are at hand to explain a
  // failure. If framing itself fails, the read is not tried and that first failure is the one
  // reported.
  auto failure = failureOf([&] { frame = frameSequentialRecord(channel); });
  if (!failure) failure = failureOf([&] { readSequentialRecord(channel, {&target, 1}); });
  closeChannel(channel);
  if (!failure) return true;
  std::string detail;
  if (failure->number == kTooMuchData) {
    // Sets the two sizes side by side: a table of 100 nodes by 8 slots with 4-byte elements needs
    // 3200 bytes.
    detail = "record 1 holds " + std::to_string(frame.dataBytes) + " data bytes; the table needs " +
             std::to_string(target.count * target.elementBytes);
  } else if (frame.status != 0 && file.fileBytes == 0) {
    detail = "the file is empty";
  } else if (frame.status != 0) {
    detail = faultText(file, frame, 1);
  }
  diagnostics.error(name, {0, 0, 1}, failure->number,
                    failureLine(*failure) + (detail.empty() ? "" : " [" + detail + "]"));
  otherByteOrder(name, channel, file, diagnostics);
  return false;
}

// A first line of one value looks like a step number (the TEMP.DAT line),
// which shifts every value after it.
void firstLoadLine(CaseTextFile& file, Diagnostics& diagnostics) {
  const std::string_view text = file.walk.text;
  // A file without a line end gives npos, which min turns into the size of the text, so the whole
  // text counts as the first line.
  const size_t firstEnd = std::min(text.find('\n'), text.size());
  std::string_view first = text.substr(0, firstEnd);
  const size_t start = first.find_first_not_of(" \t\r,");
  if (start != std::string_view::npos) {
    first.remove_prefix(start);
    const size_t gap = first.find_first_of(" \t\r,/");
    // "4*0" is four values: a repeat count of more than one is no step number.
    const std::string_view token = first.substr(0, gap);
    const size_t star = token.find('*');
    // "1*5" is still a single value and goes on to the test below, while "4*0" leaves here without
    // a warning.
    if (star != std::string_view::npos && token.substr(0, star) != "1") return;
    // The line holds one value when nothing but separators follows it, or when a slash ends the
    // statement there: "12", "12 ," and "12 / note" warn, "12 0 0 0" does not. The npos test comes
    // first because the later searches need a valid start.
    if (gap == std::string_view::npos || first.find_first_not_of(" \t\r,", gap) == std::string_view::npos ||
        first[first.find_first_not_of(" \t\r,", gap)] == '/') {
      diagnostics.warning(file.name, {1, 0, 0},
                          "the first line holds one value, like a step number: it is read as loadHeader(1), "
                          "and every value after it moves one place on");
    }
  }
}

// A load-step file read whole: lines left after the last load are never
// read.
void loadLinesBeyond(CaseTextFile& file, int64_t nodes, Diagnostics& diagnostics) {
  const std::string_view text = file.walk.text;
  // The scan starts where the walk stands, so the caller has to end its statement first; otherwise
  // the rest of the last load line would be taken for a further line.
  size_t at = file.walk.position;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  // Byte 1A is the old DOS end-of-file mark: what stands from there on is not counted as lines.
  if (at < text.size() && text[at] != '\x1a') {
    diagnostics.warning(file.name, placeAt(file.walk, at),
                        "lines after the loads of the " + std::to_string(nodes) +
                            " nodes are not read: the run takes loadHeader and the loads and stops");
  }
}

// Needs nodeLoads already created, since its size says how many loads to take, and a known load
// step to form the file name. Header and loads are one statement, so the values may be spread over
// the lines in any way.
void checkLoadFile(CaseState& state, Diagnostics& diagnostics) {
  ProblemDescription& p = state.problem;
  const std::string fileName = loadStepFileName(state.loadStep);
  // Trailing blanks are cut only from the name shown in messages. A name that is all blank would
  // show as nothing, so the step number stands in for it.
  const size_t last = fileName.find_last_not_of(' ');
  CaseTextFile file{last == std::string::npos
                        ? "load step " + std::to_string(state.loadStep) + " (no file name)"
                        : fileName.substr(0, last + 1),
                    kMainChannel};
  file.fullPath = fileName;  // the name as the run hands it to the open
  if (!openCaseText(file, diagnostics)) return;
  firstLoadLine(file, diagnostics);
  Statement statement(file.walk);
  Table<float>& loads = state.nodeLoads;
  if (!statement.begin()) {
    valueFailure(file, statement, ReadStatus::endOfData, "loadHeader(1)", diagnostics);
  } else {
    int64_t i = 0;
    ReadStatus status = ReadStatus::ok;
    // The increment runs before the status is tested again, so after a failure i is already the
    // 1-based number of the value: a fault in the first one is reported as loadHeader(1). A slash
    // ends the loop early with status ok and leaves the remaining header values as they were.
    for (; i < 4 && status == ReadStatus::ok && !statement.endedBySlash(); ++i) status = statement.take(p.loadHeader[i]);
    if (status != ReadStatus::ok) {
      valueFailure(file, statement, status, "loadHeader(" + std::to_string(i) + ")", diagnostics);
    } else {
      // Loads come with the node running fastest. With 3 nodes, index 4 is node 4 % 3 + 1 = 2 and
      // dof 4 / 3 + 1 = 2. After a slash in the header this loop does not run at all.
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
      // What is left over is judged only after a clean read; after a failed value the remaining
      // text would only repeat the same fault.
      if (status == ReadStatus::ok) {
        acceptedSilently(file, statement.integerWords, statement.leftOver(), diagnostics);
        statement.end();
        loadLinesBeyond(file, loads.rows, diagnostics);
      }
    }
  }
  closeChannel(file.channel);
}

// After a read failure the run leaves the node's later slots unread: the
// elements they name add nothing to the node's sums.
void skippedSlots(const Table<int32_t>& elements, const std::vector<int32_t>& failingSlot,
                  Diagnostics& diagnostics) {
  // Counts only nodes that lose at least one named element. With elements 5, 900, 7, 0 and a
  // failure at slot 2, the message lists slot 3 (element 7); slot 4 is empty and left out.
  int64_t nodes = 0;
  for (int64_t node = 1; node <= elements.rows; ++node) {
    const int32_t failing = failingSlot[static_cast<size_t>(node - 1)];
    if (failing == 0) continue;
    std::string skipped;
    for (int64_t slot = failing + 1; slot <= elements.columns; ++slot) {
      const int32_t m = elements.at(node, slot);
      if (m == 0) continue;
      if (!skipped.empty()) skipped += ", ";
      skipped += std::to_string(slot) + " (element " + std::to_string(m) + ")";
    }
    if (skipped.empty()) continue;
    // Counting goes on past the limit so that the closing line can give the remainder: 13 such
    // nodes give ten warnings and "3 more".
    if (++nodes > kListedElements) continue;
    diagnostics.warning("nei.unf", {0, 0, 1},
                        "node " + std::to_string(node) + ": after the read failure at slot " +
                            std::to_string(failing) + " the run skips slots " + skipped +
                            "; their elements add nothing to the node");
  }
  if (nodes > kListedElements) {
    diagnostics.warning("nei.unf", {0, 0, 1},
                        std::to_string(nodes - kListedElements) + " more nodes have slots skipped after a read failure");
  }
}

// Element numbers of nei.unf that name no record of el.unf: the run prints
// a read failure line for the first such slot of each node and goes on.
void checkElementNumbers(CaseState& state, int32_t channel, Diagnostics& diagnostics) {
  // Expects nodeElements filled from nei.unf and el.unf still open on the channel, as each number
  // is looked up there.
  const Table<int32_t>& elements = state.nodeElements;
  if (elements.size() == 0) return;  // no slot names an element
  // The assembly reads the fields of a record, dofPerNode directions and the
  // rest: a record length that cannot hold them fails every read (67).
  const int64_t fieldBytes = elementRecordBytes(std::max(state.problem.dofPerNode, 0));
  const bool fieldsFit = fieldBytes <= directRecordLength(channel);
  int64_t missing = 0;
  int64_t printed = 0;  // the run's lines: a node's first such slot ends its slots
  // The slot of each node whose read fails first (0: none); one entry per
  // node, as the run's nodeElements has several.
  std::vector<int32_t> failingSlot(static_cast<size_t>(elements.rows), 0);
  std::string listed;
  // Slots run in the outer loop from low to high, so the first hit recorded for a node is its
  // lowest failing slot, which skippedSlots relies on.
  for (int64_t slot = 1; slot <= elements.columns; ++slot) {
    for (int64_t node = 1; node <= elements.rows; ++node) {
      const int32_t m = elements.at(node, slot);
      // An element number of 0 marks an empty slot. When the fields do not fit the record length,
      // each non-zero number counts as failing, whether or not its record exists.
      if (m == 0 || (directRecordPresence(channel, m) == 0 && fieldsFit)) continue;
      if (failingSlot[static_cast<size_t>(node - 1)] == 0) {
        failingSlot[static_cast<size_t>(node - 1)] = static_cast<int32_t>(slot);
        ++printed;
      }
      // Counts every failing slot but lists only the first ten. A node failing at slots 2 and 4
      // adds two to missing and one to printed, so the two totals in the message can differ.
      if (missing++ < kListedElements) {
        listed += (listed.empty() ? "" : ", ") + std::to_string(m) + " (node " + std::to_string(node) +
                  ", slot " + std::to_string(slot) + ")";
      }
    }
  }
  if (missing == 0) return;
  const std::string why =
      fieldsFit ? " element numbers name no record of el.unf (" + std::to_string(channelFileBytes(channel)) + " bytes); "
                : " element numbers name records of el.unf that cannot be read: the fields need " +
                      std::to_string(fieldBytes) + " bytes, a record of dofPerNode " +
                      std::to_string(state.problem.dofPerNode) + " holds " +
                      std::to_string(directRecordLength(channel)) + "; ";
  diagnostics.warning("nei.unf", {0, 0, 1},
                      std::to_string(missing) + why +
                          (missing > kListedElements ? "the first ten: " : "") + listed + "; the run prints " +
                          std::to_string(printed) +
                          (printed == 1 ? " read failure line" : " read failure lines") +
                          ", one for each node at its first such slot, and skips that node's later slots");
  skippedSlots(elements, failingSlot, diagnostics);
}

// An output the run writes: it must exist, be writable and not be a named
// pipe, as the run's first write requires.
void checkOutput(const std::string& name, Organization organization, Diagnostics& diagnostics) {
  // The status "OLD" asks for an existing file, so this open does not create a missing output. If
  // it fails, the return skips the writability test, which needs an open channel.
  if (auto failure = failureOf([&] { openChannel(kMainChannel, name, "OLD", organization); })) {
    openFailure(name, *failure, diagnostics);
    return;
  }
  if (auto failure = failureOf([&] { requireWritableChannel(kMainChannel); })) {
    const char* why = failure->number == kWriteToReadOnly ? "the file can be opened for reading only"
                                                           : "a named pipe: the run would not write it";
    diagnostics.error(name, {}, failure->number, failureLine(*failure) + " [" + why + "]");
  }
  closeChannel(kMainChannel);
}

}  // namespace

// Builds a report by hand for faults the check finds itself, such as a bad value or a lock held by
// another run, so that they are worded by the same failureLine as real failures.
std::string failureOn(int32_t number, int32_t channel, const std::string& fullPath) {
  FailureReport report;
  report.number = number;
  report.channel = channel;
  report.fileName = fullPath;
  return failureLine(report);
}

// On true the channel is left open and the caller must close it; on false it has already been
// closed here.
bool openCaseText(CaseTextFile& file, Diagnostics& diagnostics) {
  // Before the open, fullPath may carry the exact name to open while name is only for display;
  // after it, fullPath holds the channel's own path, which the failure lines use.
  const std::string openName = file.fullPath.empty() ? file.name : file.fullPath;
  auto failure = failureOf([&] {
    openChannel(file.channel, openName, "OLD");
    // Fetched inside the same failureOf, so a file that opens but cannot be read is reported in
    // the same way. The channel may then be open, hence the close in the failure branch.
    file.walk.text = remainingText(file.channel);
  });
  if (failure) {
    openFailure(file.name, *failure, diagnostics);
    closeChannel(file.channel);
    return false;
  }
  file.fullPath = channelFileName(file.channel);
  if (file.walk.text.substr(0, 3) == "\xEF\xBB\xBF") {
    diagnostics.warning(file.name, {1, 1, 0},
                        "the file starts with a UTF-8 byte-order mark (bytes EF BB BF): the run reads it as part "
                        "of the first value; save the file without a byte-order mark");
  }
  return true;
}

void valueFailure(CaseTextFile& file, const Statement& statement, ReadStatus status,
                  const std::string& wanted, Diagnostics& diagnostics) {
  const int32_t number = failureOfReadStatus(status);
  Place place = placeAt(file.walk, statement.failedAt);
  if (status == ReadStatus::endOfData) {
    // At the end of the data there is no token to point at, so only the line is kept.
    place.column = 0;
    file.ended = true;
  }
  diagnostics.error(file.name, place, number,
                    failureOn(number, file.channel, file.fullPath) + " [" +
                        wantedText(status, statement.failedToken(), wanted) + "]");
}

void acceptedSilently(CaseTextFile& file, const std::vector<size_t>& integerWords,
                      std::optional<size_t> leftOver, Diagnostics& diagnostics) {
  for (size_t at : integerWords) {
    const std::string word = tokenAt(file.walk.text, at);
    // Skips a leading dot, so ".TRUE." is judged by its T and gives -1, while ".false." gives 0.
    // The length test keeps a lone "." from being read past its end.
    const char letter = word.size() > 1 && word[0] == '.' ? word[1] : word[0];
    const bool truth = letter == 'T' || letter == 't';
    diagnostics.warning(file.name, placeAt(file.walk, at),
                        "'" + word + "' is a word, read as the integer " + (truth ? "-1" : "0") +
                            " by the truth-value rule (its first letter " + (truth ? "T" : "F") + ")");
  }
  if (leftOver) {
    const std::string_view text = file.walk.text;
    // A comma between digits on the line: "8,5" is read as 8 and 5.
    const size_t lineStart = text.rfind('\n', *leftOver) == std::string_view::npos ? 0 : text.rfind('\n', *leftOver) + 1;
    bool afterComma = false;
    // The comma and the digit after it must both lie before the left-over value. In "8,5 3" with
    // two values wanted, the 3 at offset 4 is left over and the comma at offset 1 brings the hint
    // about decimal commas.
    for (size_t at = lineStart + 1; at + 1 < *leftOver; ++at) {
      afterComma = afterComma || (text[at] == ',' && std::isdigit(static_cast<unsigned char>(text[at - 1])) &&
                                  std::isdigit(static_cast<unsigned char>(text[at + 1])));
    }
    diagnostics.warning(file.name, placeAt(file.walk, *leftOver),
                        "'" + tokenAt(text, *leftOver) +
                            "' and the rest of the line are left after the last value read, and dropped" +
                            (afterComma ? " (a comma separates values: a decimal comma makes two of one)" : ""));
  }
}

namespace {

// Element numbers are looked at while el.unf is open and before u.UNF is
// read: a failure of u.UNF closes every channel. They are listed after it,
// in the run's order.
void openCaseElementFile(CaseState& state, Diagnostics& diagnostics, Diagnostics& assembly) {
  const ProblemDescription& p = state.problem;
  // With no header read, dofPerNode is taken as 0, which still lets the open itself be tested.
  const int32_t recordLength = elementRecordLength(state.headerKnown ? p.dofPerNode : 0);
  if (auto failure = failureOf([&] {
        openChannel(kMainChannel, "el.unf", "OLD", Organization::directBinary, recordLength);
      })) {
    FailureReport report = *failure;
    std::string detail = report.number == kInconsistentRecordLength
                             ? " [dofPerNode " + std::to_string(p.dofPerNode) + " gives the record length " +
                                   std::to_string(recordLength) + "]"
                             : "";
    diagnostics.error("el.unf", {}, report.number, failureLine(report) + detail);
    return;
  }
  state.elementsOpen = true;
  // A last record cut short inside its fields is read with zeros for the
  // missing bytes.
  const int64_t recordBytes = directRecordLength(kMainChannel);
  const int64_t fileBytes = channelFileBytes(kMainChannel);
  const int64_t fieldBytes = elementRecordBytes(std::max(p.dofPerNode, 0));
  // With 48-byte records, a file of 500 bytes holds ten whole ones and 20 bytes of record 11. If
  // the fields take 40 bytes, they are cut and the warning names record 11; with 20 bytes or less
  // of fields only the unused tail is short. The test for a positive length guards the division.
  const int64_t lastBytes = recordBytes > 0 ? fileBytes % recordBytes : 0;
  // Without the description's header the record size is a guess: no
  // judgement of it.
  if (state.headerKnown && lastBytes != 0 && lastBytes < fieldBytes && fieldBytes <= recordBytes) {
    const int64_t last = fileBytes / recordBytes + 1;
    diagnostics.warning("el.unf", {0, 0, last},
                        "the file ends " + std::to_string(lastBytes) + " bytes into record " + std::to_string(last) +
                            ", inside its fields (" + std::to_string(fieldBytes) +
                            " bytes): a run reads the missing bytes as zero");
  }
  // The findings go into the separate assembly list, which checkCase appends only at the assemble
  // step.
  if (state.nodeElementsRead) checkElementNumbers(state, kMainChannel, assembly);
}

void readCaseDisplacements(CaseState& state, Diagnostics& diagnostics) {
  const ProblemDescription& p = state.problem;
  // Without step tables the shape is unknown, and with no value lines u.UNF is not looked at.
  if (!state.stepTablesMade || p.valueLineCount <= 0) return;
  Table<double>& displacements = state.nodeDisplacements;
  if (auto failure = failureOf([&] { createTable(displacements, p.nodeCount, p.dofPerNode); })) {
    diagnostics.error(kDescriptionFileName, {state.headerLine, 0, 0}, failure->number,
                      failureLine(*failure) + " [nodeDisplacements]");
    return;
  }
  const RecordTarget target{displacements.data, displacements.size(), 8};
  readFirstRecord("u.UNF", kDisplacementChannel, target, diagnostics);
  // Released whether or not the read succeeded, as the values themselves are not examined.
  releaseTable(displacements);
}

}  // namespace

Diagnostics checkCase() {
  Diagnostics diagnostics;
  Diagnostics assembly;
  CaseState state;
  CaseTextFile description{kDescriptionFileName, kMainChannel};
  // The run's steps in the run's order; where the run would stop, the check
  // goes on with what can still be looked at.
  for (RunStep step : kRunOrder) {
    switch (step) {
      case RunStep::lockDirectory:
        // A held lock is listed as an error, but the steps after it still run.
        if (workingDirectoryLockedByOther()) {
          diagnostics.error(kDescriptionFileName, {}, kOpenFailure,
                            failureOn(kOpenFailure, kMainChannel, fullPathOf(kDescriptionFileName)) +
                                " [another run is using this directory]");
        }
        break;
      case RunStep::readDescription: readCaseDescription(state, description, diagnostics); break;
      case RunStep::numberEquations: numberCaseEquations(state, description, diagnostics); break;
      case RunStep::checkEquationCount: checkCaseEquationCount(state, description, diagnostics); break;
      case RunStep::readStepNumber: checkLoadStepNumber(state, diagnostics); break;
      case RunStep::createStepTables:
        // The shapes come from the description's counts, so no table is tried until the
        // description is sound.
        state.stepTablesMade = state.descriptionSound && createStepTables(state, diagnostics);
        break;
      case RunStep::readNodeElements: {
        // Without the tables' shape only the first record is looked for.
        const RecordTarget target{state.nodeElements.data, state.nodeElements.size(), 4};
        // The read stands first in the condition so that the file is examined even without tables.
        // The flag is still false then, which keeps checkElementNumbers away from numbers that
        // were not read into a full table.
        state.nodeElementsRead =
            readFirstRecord("nei.unf", kMainChannel, target, diagnostics) && state.stepTablesMade;
        break;
      }
      case RunStep::readStepLoads:
        if (state.stepTablesMade && state.loadStepKnown && state.loadStep != 0) checkLoadFile(state, diagnostics);
        break;
      case RunStep::openElementFile: openCaseElementFile(state, diagnostics, assembly); break;
      case RunStep::readNodeDisplacements: readCaseDisplacements(state, diagnostics); break;
      case RunStep::assemble:
        diagnostics.append(assembly);
        // Ends the use of el.unf, open since its own step, before the output checks take the same
        // channel.
        closeChannel(kMainChannel);
        break;
      case RunStep::writeRhs: checkOutput("b.UNF", Organization::sequentialBinary, diagnostics); break;
      case RunStep::writeDescription:
        // If the description could not be opened, that error is already listed, and a second open
        // would only repeat it.
        if (state.descriptionOpened) checkOutput(kDescriptionFileName, Organization::sequentialText, diagnostics);
        break;
    }
  }
  releaseTable(state.nodeElements);
  releaseTable(state.nodeLoads);
  releaseProblemTables(state.problem);
  return diagnostics;
}

int runCheck(const Options& options) {
  std::error_code refused;
  // The comma runs current_path first and then tests the error code it set. The change of
  // directory has to come before checkCase, which opens its files by relative name; with no
  // operand the current directory is checked.
  if (!options.operands.empty() && (std::filesystem::current_path(options.operands[0], refused), refused)) {
    errorLine("cannot enter " + options.operands[0]);
    return 2;
  }
  Diagnostics diagnostics = checkCase();
  Output out;
  for (const Diagnostic& diagnostic : diagnostics.list) out.line(diagnosticLine(diagnostic));
  out.line(summaryLine(diagnostics));
  // Warnings alone leave the status at 0.
  return diagnostics.errors > 0 ? 1 : 0;
}

}  // namespace vardo::inspect

// The one reader of COMNEL.DAT, for two callers: the run, which ends at the
// first fault, and the case checker, which hears every fault with its place
// and goes on with the next group. Both read the same groups in the same
// order by the same rules, so that what the checker finds is what the run
// meets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "description/problem_description.h"

namespace vardo {

// A fault of the description: the failure a run reports for it, and where.
enum class DescriptionItem {
  header, codeLine, valueLine, controlLine, tableLine, parameterLine, equationLine, stepLine,
  textLine, labelLine,
};
struct DescriptionFault {
  int32_t number = 0;     // 24, 59, 64, 68 or 69
  size_t offset = 0;      // in the file's text: the value that failed, or where the text ended
  DescriptionItem item = DescriptionItem::header;
  int64_t line = 0;       // code, value, text or label line from 1
  int64_t value = 0;      // the value of the group that failed, from 1 (0: the group's line)
  int64_t node = 0;       // code and value lines: the node index read
  int64_t detail1 = 0;    // 68: the node index; 69: equationCount
  int64_t detail2 = 0;    // 68: nodeCount; 69: the free degrees of freedom
};

// What the checker hears of each group read without fault; the run hears
// none of it.
struct DescriptionNote {
  DescriptionItem item = DescriptionItem::header;
  size_t offset = 0;      // the first value of the group, or a text line's start
  int64_t line = 0;       // code, value, text or label line from 1
  int64_t node = 0;       // code and value lines: the node index read
  size_t length = 0;      // text and label lines: their characters
  // The first value left unread on the group's last line, after the last
  // value the group wants (the rest of the line is dropped).
  std::optional<size_t> leftOver;
  // Integer values that were read from words by the truth-value rule
  // (".T.", "first"): the offset of each word.
  std::vector<size_t> integerWords;
};

struct DescriptionReading {
  int32_t channel = 0;
  // Told of each fault. The run's ends the run and never returns; one that
  // returns lets the read go on at the next line (nothing more is read
  // after the text has ended).
  void (*fault)(const DescriptionFault& fault, void* listener) = nullptr;
  // Told of each group read, with what a checker wants to know; none for
  // the run, which then pays for none of it.
  void (*note)(const DescriptionNote& note, void* listener) = nullptr;
  void* listener = nullptr;
  // Code and value lines of plain values go the fast way (plain_lines.h);
  // false reads every line the general way, to the same effect (the tests
  // compare the two).
  bool plainLines = true;
  // Kept by the read.
  const char* text = nullptr;  // the file's text from its start
  size_t textBytes = 0;
  size_t headerAt = 0;         // offset of the header line's first value
  size_t equationAt = 0;       // offset of the equation line's first value
  bool ended = false;          // the text ended where a value was wanted
  int64_t faults = 0;
  int64_t plainLinesRead = 0;  // code and value lines taken the fast way
};

// Reads every group of COMNEL.DAT, open on reading.channel and unread, into
// the description, creating nodeCodes and nodeValues (a table refused ends
// the run through failRun, 41 or 179).
void readDescriptionGroups(ProblemDescription& problem, DescriptionReading& reading);

// After a read without fault, with freeDegrees the count of degrees of
// freedom whose code is 0 (freeDegreeCount of the equation numbering): rhs holds
// equationCount entries and every free degree of freedom owns one, so a
// smaller count is a fault (69), placed at the equation line.
void checkEquationCount(const ProblemDescription& problem, int64_t freeDegrees,
                        DescriptionReading& reading);

// The run reads through readProblemDescription (description_file.h), whose
// reading ends the run at the first fault with the report on the channel's
// file.

}  // namespace vardo

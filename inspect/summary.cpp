/*
 * Reduces each right-hand side file to its BMAX, norm and largest entries, and prints them as text
 * or CSV with a chart on request. runSummary loads the equation numbering once, then reads,
 * summarises and releases one file at a time, so only the summaries stay in memory. Rows and chart
 * come after the last file: the first one that cannot be read ends the command with status 2
 * before any row is printed. Without a known numbering the equations are still reported, but not
 * their nodes and directions.
 */
#include "inspect/summary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "datafiles/channel.h"
#include "datafiles/table.h"
#include "driver/assembly.h"
#include "inspect/case_numbering.h"
#include "inspect/library_calls.h"
#include "inspect/output.h"
#include "inspect/real_text.h"
#include "textio/number_formatting.h"

namespace vardo::inspect {
namespace {

// BMAX as the run's line prints it, without the blanks around it.
std::string runText(float value) {
  char field[kReal32FieldWidth];
  formatReal32Field(value, field);
  std::string_view text(field, kReal32FieldWidth);
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  return first == std::string_view::npos ? "" : std::string(text.substr(first, last - first + 1));
}

// Record 1 of the file, read as a run reads b.UNF's values, into a table.
bool readRhs(const std::string& path, Table<double>& rhs, std::string& message) {
  // All the calls share one failureOf, so the first failure skips the rest and becomes the
  // message. When the frame is not sound the table gets no rows, and the read that follows is left
  // to report the failure.
  auto failure = failureOf([&] {
    openChannel(2, path, "OLD", Organization::sequentialBinary);
    const RecordFrame frame = frameSequentialRecord(2);
    // 48 data bytes make a table of 6 values in one column.
    createTable(rhs, frame.status == 0 ? frame.dataBytes / 8 : 0, 1);
    const RecordTarget target{rhs.data, rhs.size(), 8};
    readSequentialRecord(2, {&target, 1});
  });
  // Outside failureOf, so that the channel is closed after a failure too; the next file uses the
  // same one.
  closeChannel(2);
  if (failure) message = failureLine(*failure);
  return !failure;
}

// Orders by falling magnitude and, among equals, by rising equation number, so that ties come out
// the same way each time: -5 in equation 2 ranks before 5 in equation 4.
bool larger(const LargestEntry& x, const LargestEntry& y) {
  const double mx = std::fabs(x.value), my = std::fabs(y.value);
  return mx > my || (mx == my && x.equation < y.equation);
}

RhsSummary summarise(const std::string& name, const Table<double>& rhs, const CaseNumbering& numbering, int64_t top) {
  RhsSummary summary;
  summary.name = name;
  summary.equations = rhs.size();
  summary.bmax = computeBmax(rhs);
  long double squares = 0.0L;
  std::vector<LargestEntry> heap;  // the `top` largest so far, the smallest of them first
  // The standard heap holds its greatest element in front; with larger as the "less than", that is
  // the weakest entry kept, the one to replace. With top 2 and the values 10, 0, 2, 2.5, 6, 3, the
  // entries 10 and 0 go in first, then 2, 2.5 and 6 each push out the weaker one, and 3 is
  // refused.
  auto smaller = [](const LargestEntry& x, const LargestEntry& y) { return larger(x, y); };
  for (int64_t i = 0; i < rhs.size(); ++i) {
    const double value = rhs.data[i];
    squares += static_cast<long double>(value) * value;
    // Equation 0 means not found yet, so the first match stays. BMAX is a float, so the magnitude
    // is narrowed before comparing: the double 0.1 does not equal 0.1f.
    if (summary.atBmax.equation == 0 && static_cast<float>(std::fabs(value)) == summary.bmax) {
      summary.atBmax = {i + 1, 0, 0, value};
    }
    if (top == 0) continue;
    const LargestEntry entry{i + 1, 0, 0, value};
    if (static_cast<int64_t>(heap.size()) < top) {
      heap.push_back(entry);
      std::push_heap(heap.begin(), heap.end(), smaller);
    } else if (larger(entry, heap.front())) {
      std::pop_heap(heap.begin(), heap.end(), smaller);
      heap.back() = entry;
      std::push_heap(heap.begin(), heap.end(), smaller);
    }
  }
  summary.norm = static_cast<double>(std::sqrt(squares));
  std::sort(heap.begin(), heap.end(), larger);
  summary.largest = std::move(heap);
  // Otherwise nodes stay 0, meaning unknown, and largestPerDof stays empty.
  if (numbering.known) {
    const ProblemDescription& p = numbering.problem;
    summary.largestPerDof.assign(static_cast<size_t>(std::max(p.dofPerNode, 0)), 0.0);
    forEachEquation(p, [&](int64_t equation, int32_t node, int32_t dof) {
      // The numbering may have more equations than this file has values.
      if (equation > rhs.size()) return;
      double& largest = summary.largestPerDof[static_cast<size_t>(dof - 1)];
      largest = std::max(largest, std::fabs(rhs.data[equation - 1]));
      // The place of BMAX is picked up on the same walk.
      if (equation == summary.atBmax.equation) summary.atBmax.node = node, summary.atBmax.dof = dof;
    });
    for (LargestEntry& entry : summary.largest) {
      const EquationPlace place = placeOfEquation(p, entry.equation);
      entry.node = place.node;
      entry.dof = place.dof;
    }
  }
  return summary;
}

std::string placeText(const LargestEntry& entry, const char* none) {
  // Both columns are filled even when the place is unknown, so the blanks still separate the same
  // number of fields.
  return entry.node == 0 ? std::string(none) + " " + none : std::to_string(entry.node) + " " + std::to_string(entry.dof);
}

}  // namespace

int runSummary(const Options& options) {
  // Without a case option, the description is looked for beside the first file named, and serves
  // for all of them.
  const std::string directory = options.caseDirectory.empty()
                                    ? std::filesystem::path(options.operands[0]).parent_path().string()
                                    : options.caseDirectory;
  CaseNumbering numbering;
  loadCaseNumbering(numbering, descriptionIn(directory), 3);
  std::vector<RhsSummary> summaries;
  for (const std::string& path : options.operands) {
    Table<double> rhs;
    std::string message;
    const bool read = readRhs(path, rhs, message);
    if (read) summaries.push_back(summarise(path, rhs, numbering, options.top));
    // Released ahead of the error return, so that both paths free the table.
    releaseTable(rhs);
    if (!read) {
      errorLine(message);
      return 2;
    }
  }
  if (!options.svgPath.empty()) {
    std::ofstream svg(options.svgPath, std::ios::binary);
    svg << convergenceSvg(summaries);
    // The stream keeps an earlier error, so this one check also catches a failed open or write.
    if (!svg.flush()) {
      errorLine("cannot write " + options.svgPath);
      return 2;
    }
  }
  const size_t dofs = numbering.known ? static_cast<size_t>(std::max(numbering.problem.dofPerNode, 0)) : 0;
  // Its destructor writes what is still buffered, on both returns below.
  Output out;
  if (options.format == Format::csv) {
    std::string header = "file,equations,bmax,equation,node,dof,l2_norm";
    for (size_t d = 1; d <= dofs; ++d) header += ",largest_dof" + std::to_string(d);
    out.line(header);
    for (const RhsSummary& s : summaries) {
      // BMAX is printed here in its shortest form, while the text table uses the run's own format.
      // An unknown place leaves two empty cells.
      std::string line = s.name + "," + std::to_string(s.equations) + "," + realText(s.bmax) + "," +
                         std::to_string(s.atBmax.equation) + "," +
                         (s.atBmax.node ? std::to_string(s.atBmax.node) + "," + std::to_string(s.atBmax.dof) : ",") +
                         "," + realText(s.norm);
      for (double largest : s.largestPerDof) line += "," + realText(largest);
      out.line(line);
    }
    return 0;
  }
  out.line(numbering.known ? "# equations numbered by " + numbering.fullPath +
                                 ": node by node, degree of freedom within the node, fixed ones skipped"
                           : "# node and dof unknown: " + numbering.note + " (give --case DIR)");
  out.line("# bmax as the run's BMAX line prints it; equation node dof: the first equation of that magnitude");
  std::string header = "# file equations bmax equation node dof l2_norm";
  for (size_t d = 1; d <= dofs; ++d) header += " largest_dof" + std::to_string(d);
  out.line(header);
  for (const RhsSummary& s : summaries) {
    std::string line = s.name + " " + std::to_string(s.equations) + " " + runText(s.bmax) + " " +
                       std::to_string(s.atBmax.equation) + " " + placeText(s.atBmax, "-") + " " + realText(s.norm);
    for (double largest : s.largestPerDof) line += " " + realText(largest);
    out.line(line);
  }
  for (const RhsSummary& s : summaries) {
    if (s.largest.empty()) continue;
    out.line("# " + s.name + ": the " + std::to_string(s.largest.size()) +
             " largest magnitudes: rank equation node dof value");
    for (size_t k = 0; k < s.largest.size(); ++k) {
      const LargestEntry& e = s.largest[k];
      out.line(std::to_string(k + 1) + " " + std::to_string(e.equation) + " " + placeText(e, "-") + " " +
               realText(e.value));
    }
  }
  return 0;
}

}  // namespace vardo::inspect

/*
 * Shows one data file as text or CSV, with a decoder chosen by its kind. runDump settles the kind
 * from the option, then the file name, then the contents, and gathers the case's shape in a
 * DumpTarget that the later steps read. Descriptions go to dumpDescription, elements to
 * dumpElements and the other kinds to dumpRecords. The last two write notes and data to the same
 * output in text and to separate ones in CSV. Status 2 means the file was refused before any dump,
 * 1 that a dump was made but a fault was met, and 0 that neither happened.
 */
#include "inspect/dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafiles/step_files.h"
#include "description/description_file.h"
#include "inspect/case_numbering.h"
#include "inspect/case_shape.h"
#include "inspect/description_dump.h"
#include "inspect/library_calls.h"
#include "inspect/output.h"
#include "inspect/real_text.h"
#include "inspect/record_file.h"
#include "textio/failure.h"

namespace vardo::inspect {
namespace {

int refuse(const std::string& message) {
  errorLine(message);
  return 2;
}

std::string byteOrderText(bool bigEndian) { return bigEndian ? "big-endian" : "little-endian"; }

// The kind a name stands for, when the name is one of the run's files.
DumpKind kindOfName(const std::string& name) {
  // Names are compared exactly, letter case included, so "U.UNF" matches nothing here and its
  // contents decide.
  if (name == "nei.unf") return DumpKind::int32;
  if (name == "u.UNF" || name == "b.UNF") return DumpKind::real64;
  if (name == "el.unf") return DumpKind::elements;
  if (name == kDescriptionFileName) return DumpKind::description;
  return DumpKind::fromName;
}

const char* kindText(DumpKind kind) {
  switch (kind) {
    case DumpKind::int32: return "int32";
    case DumpKind::real64: return "real64";
    case DumpKind::elements: return "elements";
    case DumpKind::description: return "description";
    case DumpKind::fromName: break;
  }
  return "?";
}

// What a real64 record file holds, by its name or, for a kept copy, by its
// length against the case.
enum class RealRole { unknown, rightHandSide, displacements };

struct DumpTarget {
  std::string path;   // as given: a working directory of any length works as for a run
  std::string name;
  DumpKind kind;
  int32_t channel;    // the one a run uses, so that the byte order setting applies alike
  CaseShape shape;
  // Points at a local of runDump, so it is valid only until that call returns. Null when the
  // description could not be loaded, or when only frames are wanted.
  const CaseNumbering* numbering = nullptr;  // a real64 file with its case known
  RealRole role = RealRole::unknown;
  // Set when kindOfContents chose the kind; roleOf then assumes a right-hand side if no case is
  // known.
  bool kindFromContents = false;
};

void shapeLine(Output& out, const CaseShape& shape) {
  if (!shape.known) {
    out.line("# shape: " + shape.note);
    return;
  }
  out.line("# shape from COMNEL.DAT: nodeCount " + std::to_string(shape.nodeCount) +
           ", slotsPerNode " + std::to_string(shape.slotsPerNode) + ", dofPerNode " +
           std::to_string(shape.dofPerNode));
}

// The columns of the first record: named by the file and the shape.
struct Columns {
  enum class Layout { index, nodeSlot, nodeDof, equation } layout = Layout::index;
  int64_t rows = 0;     // nodeCount
  int64_t columns = 0;  // slots or degrees of freedom
  bool places = false;  // equation: with node and degree of freedom
  std::string title(Format format) const {
    const char* text = "index value";
    switch (layout) {
      case Layout::nodeSlot: text = "node slot element"; break;
      case Layout::nodeDof: text = "node dof value"; break;
      case Layout::equation: text = places ? "equation node dof value" : "equation value"; break;
      case Layout::index: break;
    }
    std::string title = text;
    // Blanks in the titles serve only to separate column names, so replacing each one gives the
    // CSV header. A column name with a blank in it would split in two.
    if (format == Format::csv) std::replace(title.begin(), title.end(), ' ', ',');
    return title;
  }
};

Columns columnsFor(const DumpTarget& target) {
  Columns columns;
  // This layout needs no shape, so it is settled before the early return below. Node and degree of
  // freedom are added only when a numbering can supply them.
  if (target.role == RealRole::rightHandSide || (target.kind == DumpKind::real64 && target.name == "b.UNF")) {
    columns.layout = Columns::Layout::equation;
    columns.places = target.numbering != nullptr;
  }
  if (!target.shape.known) return columns;
  if (target.name == "nei.unf") {
    // Replaces the whole value, so places goes back to false together with the layout.
    columns = {Columns::Layout::nodeSlot, target.shape.nodeCount, target.shape.slotsPerNode};
  } else if (target.name == "u.UNF" || target.role == RealRole::displacements) {
    columns = {Columns::Layout::nodeDof, target.shape.nodeCount, target.shape.dofPerNode};
  }
  return columns;
}

void recordLines(Output& out, const RecordContents& record, int64_t number, int32_t valueBytes,
                 bool framesOnly) {
  const RecordFrame& frame = record.frame;
  std::string line = "# record " + std::to_string(number) + " at byte " + std::to_string(frame.start) +
                     ": " + std::to_string(frame.dataBytes) + " data bytes, " +
                     std::to_string(record.valueCount) + (valueBytes == 4 ? " int32" : " real64") +
                     " values";
  if (record.leftoverBytes != 0) {
    line += ", then " + std::to_string(record.leftoverBytes) + " bytes short of a whole value";
  }
  out.line(line + ", ends at byte " + std::to_string(frame.end));
  // A record in a single piece has nothing to add to the line above, so its piece is listed only
  // when frames alone were asked for.
  if (frame.subrecords.size() <= 1 && !framesOnly) return;
  for (size_t k = 0; k < frame.subrecords.size(); ++k) {
    const SubrecordFrame& sub = frame.subrecords[k];
    out.line("#   subrecord " + std::to_string(k + 1) + " at byte " + std::to_string(sub.offset) +
             ": leading length " + std::to_string(sub.leadingLength) + ", trailing length " +
             std::to_string(sub.trailingLength));
  }
}

// valueBytes must be the size the file was read with, since the index i counts values of that
// size.
std::string valueText(const RecordContents& record, int64_t i, int32_t valueBytes) {
  return valueBytes == 4 ? std::to_string(int32At(record, i)) : realText(real64At(record, i));
}

// The rows of the first record. In CSV a value outside the table's columns
// leaves them empty; in text it is listed as "index value".
void firstRecordValues(Output& out, const RecordContents& record, const Columns& columns,
                       int32_t valueBytes, const DumpTarget& target, Format format) {
  const char separator = format == Format::csv ? ',' : ' ';
  const std::string sep(1, separator);
  // Stays 0 for the index and equation layouts and for a shape that is not known.
  const int64_t tableValues = columns.rows * columns.columns;
  std::vector<EquationPlace> places;
  if (columns.places) {
    // One entry per value of the record. An entry whose node is 0 counts as having no place when
    // the rows are written.
    places.resize(static_cast<size_t>(record.valueCount));
    forEachEquation(target.numbering->problem, [&](int64_t equation, int32_t node, int32_t dof) {
      // The description may number more equations than the record has values; the surplus is
      // dropped here, as it would index past the end. Equations count from 1, the vector from 0.
      if (equation <= record.valueCount) places[static_cast<size_t>(equation - 1)] = {node, dof};
    });
  }
  for (int64_t i = 0; i < record.valueCount; ++i) {
    std::string value = valueText(record, i, valueBytes);
    switch (columns.layout) {
      case Columns::Layout::nodeSlot:
      case Columns::Layout::nodeDof:
        // With 3 rows and 2 columns, i = 4 gives node 4 % 3 + 1 = 2 and column 4 / 3 + 1 = 2. An
        // empty table has tableValues 0, so the division by rows is not reached.
        if (i < tableValues) {
          // Node index fastest: column by column.
          out.line(std::to_string(i % columns.rows + 1) + sep + std::to_string(i / columns.rows + 1) + sep + value);
          continue;
        }
        if (format == Format::csv) {
          out.line(sep + sep + value);
          continue;
        }
        // In text the value falls through to the plain "index value" line after the switch.
        break;
      case Columns::Layout::equation:
        if (columns.places) {
          const EquationPlace place = places[static_cast<size_t>(i)];
          // The dash keeps four columns in text, where an empty cell would vanish between blanks:
          // equation 7 without a place reads "7 - - value".
          const std::string none = format == Format::csv ? "" : "-";
          out.line(std::to_string(i + 1) + sep + (place.node ? std::to_string(place.node) : none) + sep +
                   (place.node ? std::to_string(place.dof) : none) + sep + value);
          continue;
        }
        break;
      case Columns::Layout::index:
        break;
    }
    out.line(std::to_string(i + 1) + sep + value);
  }
}

int dumpRecords(const DumpTarget& target, const Options& options) {
  const int32_t valueBytes = target.kind == DumpKind::int32 ? 4 : 8;
  RecordFile file = readRecordFile(target.channel, target.path, valueBytes, options.framesOnly);
  // Refused only when nothing was read. If some records came through before the failure, they are
  // shown and the failure becomes the fault line below.
  if (file.openFailure && file.records.empty()) return refuse(failureLine(*file.openFailure));

  // Frame listings consist of note lines alone, so asking for frames only overrides CSV.
  const bool csv = options.format == Format::csv && !options.framesOnly;
  Output out;
  Output ignored;  // the lines starting with "#": none in CSV
  Output& notes = csv ? ignored : out;
  notes.line("# file " + file.fullPath + ", " + std::to_string(file.fileBytes) + " bytes");
  notes.line(std::string("# kind ") + kindText(target.kind) + (target.kindFromContents ? " (from its contents)" : ""));
  notes.line("# byte order " + byteOrderText(file.bigEndian));
  shapeLine(notes, target.shape);
  if (target.numbering != nullptr && target.role == RealRole::rightHandSide) {
    notes.line("# equations numbered by " + target.numbering->fullPath + ": node by node, degree of freedom "
               "within the node, fixed ones skipped; " + std::to_string(target.numbering->freeDegrees()) +
               " free degrees of freedom");
  }
  Columns columns = columnsFor(target);
  // The product is 0 unless a node table was chosen, so the note appears just for those.
  if (columns.rows * columns.columns > 0) {
    notes.line("# a run reads the first " + std::to_string(columns.rows * columns.columns) +
               " values of record 1; values beyond them are listed as index value");
  }
  for (size_t r = 0; r < file.records.size(); ++r) {
    recordLines(notes, file.records[r], static_cast<int64_t>(r + 1), valueBytes, options.framesOnly);
  }
  bool broken = false;
  // Number of the record that would follow those read: after 2 records it is 3.
  const int64_t next = static_cast<int64_t>(file.records.size()) + 1;
  // At most one fault is reported, tested in this order: a fault in the framing, bytes left over
  // at the end, then a failure to open.
  if (file.fault) {
    notes.line("# fault at byte " + std::to_string(file.fault->end) + ": " + faultText(file, *file.fault, next));
    broken = true;
  } else if (file.trailingBytes != 0) {
    // The leftover bytes are the last ones of the file, so their start is found from its end: 4 of
    // 100 bytes begin at byte 96.
    notes.line("# fault at byte " + std::to_string(file.fileBytes - file.trailingBytes) + ": " +
               std::to_string(file.trailingBytes) + " bytes after the last record hold no record");
    broken = true;
  } else if (file.openFailure) {
    notes.line("# fault: " + failureLine(*file.openFailure));
    broken = true;
  } else {
    notes.line("# nothing follows the last record");
  }
  // Drops the notes collected in CSV. No note line is written after this point.
  ignored.buffer.clear();
  if (!options.framesOnly) {
    // CSV of a file of several records: one table of record, index, value.
    if (csv && file.records.size() > 1) {
      out.line("record,index,value");
      for (size_t r = 0; r < file.records.size(); ++r) {
        for (int64_t i = 0; i < file.records[r].valueCount; ++i) {
          out.line(std::to_string(r + 1) + "," + std::to_string(i + 1) + "," + valueText(file.records[r], i, valueBytes));
        }
      }
    } else {
      // Keeps one set of columns through the whole CSV. With 3 nodes and 2 degrees of freedom the
      // table takes 6 values; a record of 7 is listed as index,value from its first row. The check
      // for an empty list must come before records[0].
      if (csv && columns.layout != Columns::Layout::equation && columns.layout != Columns::Layout::index &&
          !file.records.empty() && file.records[0].valueCount > columns.rows * columns.columns) {
        columns = Columns{};  // values beyond the table: plain rows
      }
      out.line(csv ? columns.title(options.format) : "# columns: " + columns.title(options.format));
      for (size_t r = 0; r < file.records.size(); ++r) {
        if (r == 0) {
          firstRecordValues(out, file.records[0], columns, valueBytes, target, options.format);
          continue;
        }
        // Reached only in text, because CSV with more than one record took the branch above.
        out.line("# record " + std::to_string(r + 1) + ": index value");
        for (int64_t i = 0; i < file.records[r].valueCount; ++i) {
          out.line(std::to_string(i + 1) + " " + valueText(file.records[r], i, valueBytes));
        }
      }
    }
  }
  // Sends the dump out ahead of the error message that may follow.
  out.flush();
  if (broken) errorLine(target.name + ": the framing is broken; see the fault line");
  return broken ? 1 : 0;
}

// One line per field of the record whose bytes are at `bytes`.
// Only the fields that lie whole in the first `shownBytes`.
void elementLines(Output& out, int32_t m, const unsigned char* bytes, bool bigEndian,
                  const std::vector<ElementField>& fields, int64_t shownBytes, char separator) {
  const std::string head = std::to_string(m) + separator;
  for (const ElementField& field : fields) {
    // Tests the end of the field, not its start. With 20 bytes shown, a real64 at offset 16 would
    // end at 24 and is left out, while an int32 there ends at 20 and is listed.
    if (field.offset + (field.kind == ElementFieldKind::real64 ? 8 : 4) > shownBytes) continue;
    const unsigned char* at = bytes + field.offset;
    std::string value;
    switch (field.kind) {
      case ElementFieldKind::real64: value = realText(elementReal64At(at, bigEndian)); break;
      // The bits come back unsigned; the cast restores the sign, so 0xFFFFFFFF prints as -1.
      case ElementFieldKind::int32: value = std::to_string(static_cast<int32_t>(elementBits32At(at, bigEndian))); break;
      case ElementFieldKind::real32: {
        const uint32_t bits = elementBits32At(at, bigEndian);
        float real;
        // Copies the bits because reading an integer through a float pointer is undefined in C++.
        std::memcpy(&real, &bits, 4);
        value = realText(real);
        break;
      }
    }
    out.line(head + field.name + separator + value);
  }
}

int dumpElements(const DumpTarget& target, const Options& options) {
  int32_t dofPerNode = 0;
  std::string dofSource;
  // The record length depends on this count, so it has to be known before the file is opened. The
  // option wins over the description, and with neither the dump is refused.
  if (options.dofPerNode) {
    dofPerNode = *options.dofPerNode;
    dofSource = "--dof";
  } else if (target.shape.known) {
    dofPerNode = target.shape.dofPerNodeAsHeld;
    dofSource = "COMNEL.DAT";
  } else {
    return refuse(target.shape.note + ": give dofPerNode with --dof D");
  }
  const int32_t recordLength = elementRecordLength(dofPerNode);
  auto failure = failureOf([&] {
    openChannel(target.channel, target.path, "OLD", Organization::directBinary, recordLength);
  });
  if (failure) return refuse(failureLine(*failure));

  // The record length counts units of 4 bytes. The 64-bit factor keeps a length such as 600000000
  // from overflowing when it is multiplied.
  const int64_t recordBytes = int64_t{4} * recordLength;
  // A negative count gives no fields for directions, although the record length above was computed
  // from the count as it stands.
  const int64_t dofs = dofPerNode > 0 ? dofPerNode : 0;
  const int64_t fieldBytes = elementRecordBytes(dofs);
  const int64_t fileBytes = channelFileBytes(target.channel);
  // Rounds up so that a cut last record is counted: 250 bytes in records of 100 make 3 records,
  // the last with 50 bytes. An empty file gives 0 records, and lastBytes then means nothing, which
  // is why records > 0 is tested first below.
  const int64_t records = (fileBytes + recordBytes - 1) / recordBytes;
  const int64_t lastBytes = fileBytes - (records - 1) * recordBytes;

  const bool csv = options.format == Format::csv && !options.framesOnly;
  Output out;
  Output ignored;  // the lines starting with "#": none in CSV
  Output& notes = csv ? ignored : out;
  notes.line("# file " + channelFileName(target.channel) + ", " + std::to_string(fileBytes) + " bytes");
  notes.line("# kind elements");
  notes.line("# byte order " + byteOrderText(channelIsBigEndian(target.channel)));
  notes.line("# dofPerNode " + std::to_string(dofPerNode) + " (from " + dofSource + ")");
  notes.line("# " + std::to_string(records) + " records of " + std::to_string(recordBytes) +
           " bytes; the fields fill the first " + std::to_string(fieldBytes) + " bytes of each");
  bool broken = false;
  if (records > 0 && lastBytes < recordBytes) {
    // Only a cut inside the fields is a fault. With 80 bytes of fields in records of 100, a last
    // record of 90 bytes is whole and one of 50 is not.
    if (lastBytes < fieldBytes) {
      notes.line("# fault at byte " + std::to_string(fileBytes) + ": record " + std::to_string(records) +
               " ends after " + std::to_string(lastBytes) + " bytes, within its fields; a run reads the missing bytes as zero");
      broken = true;
    } else {
      notes.line("# record " + std::to_string(records) + " ends after " + std::to_string(lastBytes) +
               " bytes: its fields are whole");
    }
  }
  if (options.framesOnly) {
    for (int64_t m = 1; m <= records; ++m) {
      notes.line("# record " + std::to_string(m) + " at byte " + std::to_string((m - 1) * recordBytes));
    }
  } else if (records > 0 && fieldBytes > recordBytes) {
    // No record can hold the fields: every read of the run fails alike.
    notes.line("# the fields need " + std::to_string(fieldBytes) + " bytes, more than a record holds: "
             "a run cannot read any record (status " + std::to_string(kTooMuchData) + ")");
    broken = true;
  } else {
    out.line(csv ? "record,field,value" : "# columns: record field value");
    ignored.buffer.clear();
    // The fields are listed as far as the file holds them: a count from
    // outside the file (dofPerNode) never sets how much is read or shown.
    const int64_t shownDirections = std::min(dofs, fileBytes / 8);
    std::vector<ElementField> fields = elementRecordFields(shownDirections);
    // The list was built for shownDirections entries, so the fields after those sit too early by 8
    // bytes for each direction left out. With 6 directions and 4 listed they move by 16.
    for (size_t k = static_cast<size_t>(shownDirections); k < fields.size(); ++k) {
      fields[k].offset += 8 * (dofs - shownDirections);
    }
    const bool bigEndian = channelIsBigEndian(target.channel);
    // The second bound protects the cast of m to the 32-bit record number below.
    for (int64_t m = 1; m <= records && m <= INT32_MAX; ++m) {
      // Equal to the record length except in a cut last record, where it is what the file still
      // holds.
      const int64_t present = std::min(recordBytes, fileBytes - (m - 1) * recordBytes);
      const int64_t shownBytes = std::min(fieldBytes, present);
      int32_t status = 0;
      const unsigned char* bytes = directRecordBytes(target.channel, static_cast<int32_t>(m), shownBytes, status);
      // A failed read ends the loop; the records listed before it stay in the output.
      if (bytes == nullptr) {
        notes.line("# record " + std::to_string(m) + " cannot be read: status " + std::to_string(status));
        broken = true;
        break;
      }
      elementLines(out, static_cast<int32_t>(m), bytes, bigEndian, fields, shownBytes, csv ? ',' : ' ');
      // Does not set broken: this can be true only for the cut last record, which the check before
      // the loop has already flagged.
      if (shownBytes < fieldBytes) {
        notes.line("# record " + std::to_string(m) + ": the fields from byte " + std::to_string(shownBytes) +
                 " on lie beyond the end of the file; a run reads them as zero");
      }
    }
  }
  // The refusals above return before a channel has been opened, so this is the one place that
  // closes it.
  closeChannel(target.channel);
  return broken ? 1 : 0;
}


// The kind of a file whose name is none of the run's, from its first bytes:
// a sound record file of whole real64 values, a text laid out as COMNEL.DAT,
// or another text file.
DumpKind kindOfContents(const DumpTarget& target, std::string& advice) {
  std::ifstream stream(target.path, std::ios::binary);
  char head[4096];
  stream.read(head, sizeof head);
  // A file shorter than the buffer leaves the stream in a failed state, yet gcount still tells how
  // much arrived. It is 0 when the file could not be opened, which the next test catches.
  const std::string_view bytes(head, static_cast<size_t>(stream.gcount()));
  if (bytes.empty()) {
    advice = "'" + target.name + "' is empty or cannot be read";
    return DumpKind::fromName;
  }
  const bool text = std::all_of(bytes.begin(), bytes.end(), [](char c) {
    // Plain char may be signed, and a byte such as 0xE9 would then be negative and fail the
    // comparison. Bytes above 0x7F count as text.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 || c == '\n' || c == '\r' || c == '\t' || c == '\x1a';
  });
  if (text) {
    CaseNumbering numbering;
    // The first bytes only suggest text; the file itself has to load as a description to be taken
    // for one.
    loadCaseNumbering(numbering, target.path);
    if (numbering.known) return DumpKind::description;
    advice = "'" + target.name + "' is a text file, not laid out as COMNEL.DAT; dump shows binary files and "
             "COMNEL.DAT (--kind description). A load file or TEMP.DAT is read as it stands: "
             "'vardo-inspect check' checks it against its case";
    return DumpKind::fromName;
  }
  RecordFile file = readRecordFile(target.channel, target.path, 8, true);
  // Exactly one record is required, with nothing after it and a length divisible by 8: 24 data
  // bytes qualify, 20 do not.
  if (!file.openFailure && !file.fault && file.trailingBytes == 0 && file.records.size() == 1 &&
      file.records[0].frame.dataBytes % 8 == 0) {
    return DumpKind::real64;
  }
  advice = "cannot tell the kind of '" + target.name + "' from its name or its contents: give --kind int32, real64, "
           "elements or description";
  return DumpKind::fromName;
}

RealRole roleOf(const DumpTarget& target, int64_t values) {
  if (target.name == "b.UNF") return RealRole::rightHandSide;
  if (target.name == "u.UNF") return RealRole::displacements;
  // With no case to compare against, contents that passed as real64 get equation rows without
  // places, and a kind given by option gets plain index rows.
  if (target.numbering == nullptr) return target.kindFromContents ? RealRole::rightHandSide : RealRole::unknown;
  const ProblemDescription& p = target.numbering->problem;
  // Tested before the displacements, so it wins if both counts agree. For 4 nodes with 3 degrees
  // of freedom and 10 equations, 10 values are a right-hand side and 12 are displacements.
  if (values == p.equationCount) return RealRole::rightHandSide;
  // The 64-bit first factor keeps the product from overflowing. Raising negatives to 0 stops two
  // of them from making a positive count: -2 and -3 would give 6.
  if (values == int64_t{std::max(p.nodeCount, 0)} * std::max(p.dofPerNode, 0)) return RealRole::displacements;
  return RealRole::unknown;
}

}  // namespace

int runDump(const Options& options) {
  DumpTarget target;
  // The caller must have made sure that there is at least one operand.
  target.path = options.operands[0];
  target.name = std::filesystem::path(target.path).filename().string();
  // Set before the kind is known, because kindOfContents reads through this channel.
  target.channel = target.name == "u.UNF" ? 3 : 2;
  target.kind = options.kind != DumpKind::fromName ? options.kind : kindOfName(target.name);
  if (target.kind == DumpKind::fromName) {
    std::string advice;
    target.kind = kindOfContents(target, advice);
    if (target.kind == DumpKind::fromName) return refuse(advice);
    target.kindFromContents = true;
  }
  // Leaves before any case is looked up, since a description needs no other file to be shown.
  if (target.kind == DumpKind::description) return dumpDescription(target.path, options.format);
  // The case whose COMNEL.DAT gives the shape: --case, else the file's directory.
  const std::string directory =
      options.caseDirectory.empty() ? std::filesystem::path(target.path).parent_path().string() : options.caseDirectory;
  // Declared outside the branch because target.numbering keeps its address until the dump at the
  // end has run.
  CaseNumbering numbering;
  // Equation rows need the full numbering; otherwise the shape alone is enough.
  if (target.kind == DumpKind::real64 && !options.framesOnly) {
    loadCaseNumbering(numbering, descriptionIn(directory));
    if (numbering.known) {
      const ProblemDescription& p = numbering.problem;
      target.numbering = &numbering;
      target.shape.known = true;
      // Negative counts become 0, so the table sizes computed from them cannot be negative.
      target.shape.nodeCount = std::max(p.nodeCount, 0);
      target.shape.slotsPerNode = std::max(p.slotsPerNode, 0);
      target.shape.dofPerNode = std::max(p.dofPerNode, 0);
      target.shape.dofPerNodeAsHeld = p.dofPerNode;
      // A first pass over the file, made only to learn how many values record 1 has; dumpRecords
      // reads the file again.
      RecordFile file = readRecordFile(target.channel, target.path, 8, true);
      target.role = roleOf(target, file.records.empty() ? -1 : file.records[0].valueCount);
    } else {
      target.shape.note = numbering.note;
      // The count does not matter here: without a numbering roleOf returns before comparing it.
      target.role = roleOf(target, -1);
    }
  } else {
    // A bare file name has an empty parent path, so "el.unf" looks for its case in ".".
    target.shape = shapeFromDescription(directory.empty() ? "." : directory);
  }
  return target.kind == DumpKind::elements ? dumpElements(target, options) : dumpRecords(target, options);
}

}  // namespace vardo::inspect

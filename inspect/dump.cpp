#include "inspect/dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "datafiles/step_files.h"
#include "inspect/case_shape.h"
#include "inspect/library_calls.h"
#include "inspect/output.h"
#include "inspect/real_text.h"
#include "inspect/record_file.h"
#include "textio/failure.h"

namespace vardo::inspect {
namespace {

int refuse(const std::string& message) {
  std::fprintf(stderr, "vardo-inspect: %s\n", message.c_str());
  return 2;
}

std::string byteOrderText(bool bigEndian) { return bigEndian ? "big-endian" : "little-endian"; }

// The kind a name stands for, when the name is one of the run's files.
DumpKind kindOfName(const std::string& name) {
  if (name == "nei.unf") return DumpKind::int32;
  if (name == "u.UNF" || name == "b.UNF") return DumpKind::real64;
  if (name == "el.unf") return DumpKind::elements;
  return DumpKind::fromName;
}

const char* kindText(DumpKind kind) {
  switch (kind) {
    case DumpKind::int32: return "int32";
    case DumpKind::real64: return "real64";
    case DumpKind::elements: return "elements";
    case DumpKind::fromName: break;
  }
  return "?";
}

struct DumpTarget {
  std::filesystem::path path;
  std::string name;
  DumpKind kind;
  int32_t channel;  // the one a run uses, so that the byte order setting applies alike
  CaseShape shape;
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
  const char* title() const {
    switch (layout) {
      case Layout::nodeSlot: return "node slot element";
      case Layout::nodeDof: return "node dof value";
      case Layout::equation: return "equation value";
      case Layout::index: break;
    }
    return "index value";
  }
};

Columns columnsFor(const DumpTarget& target) {
  Columns columns;
  if (target.name == "b.UNF") columns.layout = Columns::Layout::equation;
  if (!target.shape.known) return columns;
  if (target.name == "nei.unf") {
    columns = {Columns::Layout::nodeSlot, target.shape.nodeCount, target.shape.slotsPerNode};
  } else if (target.name == "u.UNF") {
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
  if (frame.subrecords.size() <= 1 && !framesOnly) return;
  for (size_t k = 0; k < frame.subrecords.size(); ++k) {
    const SubrecordFrame& sub = frame.subrecords[k];
    out.line("#   subrecord " + std::to_string(k + 1) + " at byte " + std::to_string(sub.offset) +
             ": leading length " + std::to_string(sub.leadingLength) + ", trailing length " +
             std::to_string(sub.trailingLength));
  }
}

std::string valueText(const RecordContents& record, int64_t i, int32_t valueBytes) {
  return valueBytes == 4 ? std::to_string(int32At(record, i)) : realText(real64At(record, i));
}

void firstRecordValues(Output& out, const RecordContents& record, const Columns& columns,
                       int32_t valueBytes) {
  const int64_t tableValues = columns.rows * columns.columns;
  for (int64_t i = 0; i < record.valueCount; ++i) {
    std::string value = valueText(record, i, valueBytes);
    switch (columns.layout) {
      case Columns::Layout::nodeSlot:
      case Columns::Layout::nodeDof:
        if (i < tableValues) {
          // Node index fastest: column by column.
          out.line(std::to_string(i % columns.rows + 1) + " " + std::to_string(i / columns.rows + 1) +
                   " " + value);
          continue;
        }
        break;
      case Columns::Layout::equation:
      case Columns::Layout::index:
        break;
    }
    out.line(std::to_string(i + 1) + " " + value);
  }
}

int dumpRecords(const DumpTarget& target, const Options& options) {
  const int32_t valueBytes = target.kind == DumpKind::int32 ? 4 : 8;
  RecordFile file = readRecordFile(target.channel, target.path.string(), valueBytes, options.framesOnly);
  if (file.openFailure && file.records.empty()) return refuse(failureLine(*file.openFailure));

  Output out;
  out.line("# file " + file.fullPath + ", " + std::to_string(file.fileBytes) + " bytes");
  out.line(std::string("# kind ") + kindText(target.kind));
  out.line("# byte order " + byteOrderText(file.bigEndian));
  shapeLine(out, target.shape);
  const Columns columns = columnsFor(target);
  if (columns.rows * columns.columns > 0) {
    out.line("# a run reads the first " + std::to_string(columns.rows * columns.columns) +
             " values of record 1; values beyond them are listed as index value");
  }
  for (size_t r = 0; r < file.records.size(); ++r) {
    recordLines(out, file.records[r], static_cast<int64_t>(r + 1), valueBytes, options.framesOnly);
  }
  bool broken = false;
  const int64_t next = static_cast<int64_t>(file.records.size()) + 1;
  if (file.fault) {
    out.line("# fault at byte " + std::to_string(file.fault->end) + ": " + faultText(file, *file.fault, next));
    broken = true;
  } else if (file.trailingBytes != 0) {
    out.line("# fault at byte " + std::to_string(file.fileBytes - file.trailingBytes) + ": " +
             std::to_string(file.trailingBytes) + " bytes after the last record hold no record");
    broken = true;
  } else if (file.openFailure) {
    out.line("# fault: " + failureLine(*file.openFailure));
    broken = true;
  } else {
    out.line("# nothing follows the last record");
  }
  if (!options.framesOnly) {
    out.line(std::string("# columns: ") + columns.title());
    for (size_t r = 0; r < file.records.size(); ++r) {
      if (r == 0) {
        firstRecordValues(out, file.records[0], columns, valueBytes);
        continue;
      }
      out.line("# record " + std::to_string(r + 1) + ": index value");
      for (int64_t i = 0; i < file.records[r].valueCount; ++i) {
        out.line(std::to_string(i + 1) + " " + valueText(file.records[r], i, valueBytes));
      }
    }
  }
  out.flush();
  if (broken) std::fprintf(stderr, "vardo-inspect: %s: the framing is broken; see the fault line\n", target.name.c_str());
  return broken ? 1 : 0;
}

// One line per field of the record whose bytes are at `bytes`.
// Only the fields that lie whole in the first `shownBytes`.
void elementLines(Output& out, int32_t m, const unsigned char* bytes, bool bigEndian,
                  const std::vector<ElementField>& fields, int64_t shownBytes) {
  const std::string head = std::to_string(m) + " ";
  for (const ElementField& field : fields) {
    if (field.offset + (field.kind == ElementFieldKind::real64 ? 8 : 4) > shownBytes) continue;
    const unsigned char* at = bytes + field.offset;
    std::string value;
    switch (field.kind) {
      case ElementFieldKind::real64: value = realText(elementReal64At(at, bigEndian)); break;
      case ElementFieldKind::int32: value = std::to_string(static_cast<int32_t>(elementBits32At(at, bigEndian))); break;
      case ElementFieldKind::real32: {
        const uint32_t bits = elementBits32At(at, bigEndian);
        float real;
        std::memcpy(&real, &bits, 4);
        value = realText(real);
        break;
      }
    }
    out.line(head + field.name + " " + value);
  }
}

int dumpElements(const DumpTarget& target, const Options& options) {
  int32_t dofPerNode = 0;
  std::string dofSource;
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
    openChannel(target.channel, target.path.string(), "OLD", Organization::directBinary, recordLength);
  });
  if (failure) return refuse(failureLine(*failure));

  const int64_t recordBytes = int64_t{4} * recordLength;
  const int64_t dofs = dofPerNode > 0 ? dofPerNode : 0;
  const int64_t fieldBytes = elementRecordBytes(dofs);
  const int64_t fileBytes = channelFileBytes(target.channel);
  const int64_t records = (fileBytes + recordBytes - 1) / recordBytes;
  const int64_t lastBytes = fileBytes - (records - 1) * recordBytes;

  Output out;
  out.line("# file " + channelFileName(target.channel) + ", " + std::to_string(fileBytes) + " bytes");
  out.line("# kind elements");
  out.line("# byte order " + byteOrderText(channelIsBigEndian(target.channel)));
  out.line("# dofPerNode " + std::to_string(dofPerNode) + " (from " + dofSource + ")");
  out.line("# " + std::to_string(records) + " records of " + std::to_string(recordBytes) +
           " bytes; the fields fill the first " + std::to_string(fieldBytes) + " bytes of each");
  bool broken = false;
  if (records > 0 && lastBytes < recordBytes) {
    if (lastBytes < fieldBytes) {
      out.line("# fault at byte " + std::to_string(fileBytes) + ": record " + std::to_string(records) +
               " ends after " + std::to_string(lastBytes) + " bytes, within its fields; a run reads the missing bytes as zero");
      broken = true;
    } else {
      out.line("# record " + std::to_string(records) + " ends after " + std::to_string(lastBytes) +
               " bytes: its fields are whole");
    }
  }
  if (options.framesOnly) {
    for (int64_t m = 1; m <= records; ++m) {
      out.line("# record " + std::to_string(m) + " at byte " + std::to_string((m - 1) * recordBytes));
    }
  } else if (records > 0 && fieldBytes > recordBytes) {
    // No record can hold the fields: every read of the run fails alike.
    out.line("# the fields need " + std::to_string(fieldBytes) + " bytes, more than a record holds: "
             "a run cannot read any record (status " + std::to_string(kTooMuchData) + ")");
    broken = true;
  } else {
    out.line("# columns: record field value");
    // The fields are listed as far as the file holds them: a count from
    // outside the file (dofPerNode) never sets how much is read or shown.
    const int64_t shownDirections = std::min(dofs, fileBytes / 8);
    std::vector<ElementField> fields = elementRecordFields(shownDirections);
    for (size_t k = static_cast<size_t>(shownDirections); k < fields.size(); ++k) {
      fields[k].offset += 8 * (dofs - shownDirections);
    }
    const bool bigEndian = channelIsBigEndian(target.channel);
    for (int64_t m = 1; m <= records && m <= INT32_MAX; ++m) {
      const int64_t present = std::min(recordBytes, fileBytes - (m - 1) * recordBytes);
      const int64_t shownBytes = std::min(fieldBytes, present);
      int32_t status = 0;
      const unsigned char* bytes = directRecordBytes(target.channel, static_cast<int32_t>(m), shownBytes, status);
      if (bytes == nullptr) {
        out.line("# record " + std::to_string(m) + " cannot be read: status " + std::to_string(status));
        broken = true;
        break;
      }
      elementLines(out, static_cast<int32_t>(m), bytes, bigEndian, fields, shownBytes);
      if (shownBytes < fieldBytes) {
        out.line("# record " + std::to_string(m) + ": the fields from byte " + std::to_string(shownBytes) +
                 " on lie beyond the end of the file; a run reads them as zero");
      }
    }
  }
  closeChannel(target.channel);
  return broken ? 1 : 0;
}

}  // namespace

int runDump(const Options& options) {
  DumpTarget target;
  std::error_code error;
  target.path = std::filesystem::absolute(options.operands[0], error);
  target.name = target.path.filename().string();
  target.kind = options.kind != DumpKind::fromName ? options.kind : kindOfName(target.name);
  if (target.kind == DumpKind::fromName) {
    return refuse("cannot tell the kind of '" + target.name +
                  "' from its name: give --kind int32, real64 or elements");
  }
  target.channel = target.name == "u.UNF" ? 3 : 2;
  target.shape = shapeFromDescription(target.path.parent_path().string());
  return target.kind == DumpKind::elements ? dumpElements(target, options) : dumpRecords(target, options);
}

}  // namespace vardo::inspect

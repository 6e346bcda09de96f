/*
 * Loads a description through loadCaseNumbering, flattens it into one ordered list of named fields
 * whose values are already text, and prints that list as CSV or as plain lines. Both formats walk
 * the same list, so a field added to it appears in both and its position there is its position in
 * the output. A file that cannot be loaded ends the work before any field is built.
 */
#include "inspect/description_dump.h"

#include <string_view>
#include <vector>

#include "inspect/case_numbering.h"
#include "inspect/output.h"
#include "inspect/real_text.h"

namespace vardo::inspect {
namespace {

// A field of the description: its name and its values, in the file's order.
struct Field {
  std::string name;
  std::vector<std::string> values;
};

template <class Value>
std::string valueText(Value value) {
  // The branch is chosen at compile time and only for exactly float; any other type takes
  // std::to_string.
  if constexpr (std::is_same_v<Value, float>) return realText(value);
  else return std::to_string(value);
}

template <class Value, size_t n>
Field group(std::string name, const std::array<Value, n>& values) {
  Field field{std::move(name), {}};
  for (Value value : values) field.values.push_back(valueText(value));
  return field;
}

// Passes the length because the array need not end in a null character. Only trailing blanks go: "
// AB  " becomes " AB", and text that is all blanks becomes empty.
template <size_t n>
std::string trimmed(const std::array<char, n>& text) {
  std::string_view view(text.data(), n);
  const size_t last = view.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view() : view.substr(0, last + 1));
}

// One row of a node table for each node that the rewrite writes a line for.
template <class Value>
void nodeRows(std::vector<Field>& fields, const char* name, const Table<Value>& table) {
  for (int64_t node = 1; node <= table.rows; ++node) {
    Field field{name, {std::to_string(node)}};
    bool any = false;
    for (int64_t dof = 1; dof <= table.columns; ++dof) {
      // A row counts as soon as one value differs from zero. With three nodes and node 2 all zero,
      // rows appear for nodes 1 and 3 only, which is why the node number leads the row.
      any = any || table.at(node, dof) != Value{};
      field.values.push_back(valueText(table.at(node, dof)));
    }
    if (any) fields.push_back(std::move(field));
  }
}

std::string csvCell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  // Inner quotes are doubled, as CSV requires: a"b becomes "a""b".
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

int dumpDescription(const std::string& path, Format format) {
  CaseNumbering numbering;
  loadCaseNumbering(numbering, path);
  if (!numbering.known) {
    errorLine(numbering.note);
    return 2;
  }
  const ProblemDescription& p = numbering.problem;
  // The order of these seven values must match the names listed in the "# header" line further
  // down.
  std::vector<Field> fields = {
      group("header", std::array<int32_t, 7>{p.nodeCount, p.codeLineCount, p.valueLineCount, p.headerInt4,
                                             p.dofPerNode, p.slotsPerNode, p.headerInt7}),
  };
  nodeRows(fields, "code", p.nodeCodes);
  nodeRows(fields, "value", p.nodeValues);
  fields.push_back(group("control", p.controlInts));
  // Six real arrays and then the integers share one field, so the CSV index runs on through all of
  // them.
  Field table{"table", {}};
  for (const auto* reals : {&p.tableReals1, &p.tableReals2, &p.tableReals3, &p.tableReals4, &p.tableReals5,
                            &p.tableReals6}) {
    for (float value : *reals) table.values.push_back(realText(value));
  }
  for (int32_t value : p.tableInts) table.values.push_back(std::to_string(value));
  fields.push_back(std::move(table));
  fields.push_back({"parameters", {std::to_string(p.paramInt1), realText(p.paramReal1), std::to_string(p.paramInt2),
                                   std::to_string(p.paramInt3), std::to_string(p.paramInt4), realText(p.paramReal2)}});
  fields.push_back({"equationCount", {std::to_string(p.equationCount)}});
  // Starts from the load header and appends three more values; bmax is also listed as a field of
  // its own right after.
  Field step = group("step", p.loadHeader);
  step.values.insert(step.values.end(), {realText(p.bmax), realText(p.stepReal), std::to_string(p.stepInt)});
  fields.push_back(std::move(step));
  fields.push_back({"bmax", {realText(p.bmax)}});
  // The three texts share one name, as do the four labels below. Each holds one value, so in CSV
  // they all have index 1 and only their order tells them apart.
  fields.push_back({"text", {trimmed(p.text1)}});
  fields.push_back({"text", {trimmed(p.text2)}});
  fields.push_back({"text", {trimmed(p.text3)}});
  for (const auto* label : {&p.label1, &p.label2, &p.label3, &p.label4}) fields.push_back({"label", {trimmed(*label)}});

  Output out;
  if (format == Format::csv) {
    // One row per value: the field, its place among the field's values, the value.
    out.line("field,index,value");
    for (const Field& field : fields) {
      for (size_t k = 0; k < field.values.size(); ++k) {
        // The name goes out unquoted, which holds as long as field names contain no comma, quote
        // or line break.
        out.line(field.name + "," + std::to_string(k + 1) + "," + csvCell(field.values[k]));
      }
    }
    return 0;
  }
  out.line("# file " + numbering.fullPath);
  out.line("# kind description, read as a run reads COMNEL.DAT");
  out.line("# header: nodeCount codeLineCount valueLineCount headerInt4 dofPerNode slotsPerNode headerInt7");
  out.line("# code and value: node, then one per degree of freedom (the nodes the rewrite writes a line for)");
  out.line("# step: loadHeader (4 values), bmax, a real, an integer");
  out.line("# equations numbered node by node, degree of freedom within the node, fixed ones skipped: " +
           std::to_string(numbering.freeDegrees()) + " free degrees of freedom");
  for (const Field& field : fields) {
    std::string line = field.name;
    // Quotes show where such a value begins and ends, so an empty one still appears as ''.
    const bool text = field.name == "text" || field.name == "label";
    for (const std::string& value : field.values) line += text ? " '" + value + "'" : " " + value;
    out.line(line);
  }
  return 0;
}

}  // namespace vardo::inspect

// Cases for comparing the Linux and the Windows build, and the comparison.
//
//   cross_cases generate WORK SEED COUNT
//     writes COUNT case directories twice, WORK/lnx/ID... and WORK/win/ID...
//     (identical files), the lists WORK/lnx.list and WORK/win.list that
//     cross_runner reads (the Windows one with the names as wine sees them),
//     and WORK/cases.txt, one line per case saying what it holds.
//   cross_cases compare WORK
//     after both runners: compares every case's outcome, prints each
//     difference and ends with 1 when there is one.
//
// The cases are small, so that hundreds run in minutes: a valid case, or a
// valid case with one fault of the kind a user meets (a missing file, a
// directory in a file's place, a cut or empty file, a word where a number
// belongs, node or element numbers out of range, huge counts, a step number
// outside 0 to 99, a changed byte, a long case directory name). The files are
// written from their layouts alone, sharing no code with the program.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

static_assert(std::endian::native == std::endian::little);

// splitmix64: fully determined by its seed.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t below(uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double between(double low, double high) { return low + (high - low) * unit(); }
  template <class T>
  T pick(const std::vector<T>& from) { return from[below(from.size())]; }
};

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "cross_cases: %s\n", text.c_str());
  std::exit(2);
}

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + path.string());
}

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string intField(int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%12" PRId64, value);
  return text;
}

template <class T>
std::string bytesOf(const std::vector<T>& values) {
  std::string bytes(values.size() * sizeof(T), '\0');
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

std::string sequentialRecord(const std::string& data) {
  const int32_t length = static_cast<int32_t>(data.size());
  std::string lengthBytes(4, '\0');
  std::memcpy(lengthBytes.data(), &length, 4);
  return lengthBytes + data + lengthBytes;
}

// One case: its files by name, the names that are directories instead, what
// it holds, and the full length (as wine sees it) its directory's name is
// padded to (0: not padded).
struct Case {
  std::map<std::string, std::string> files;
  std::vector<std::string> directories;
  std::string what = "valid";
  size_t paddedLength = 0;
  // The header of COMNEL.DAT as fields, so that a fault can change one.
  std::vector<std::string> header;
  std::string comnelRest;
  int nodes = 0, dof = 0, slots = 0, elements = 0, step = 0;
  size_t rowLines = 0;  // the code and value lines that begin comnelRest

  void setComnel() {
    std::string line;
    for (const auto& field : header) line += (line.empty() ? "" : " ") + field;
    files["COMNEL.DAT"] = line + "\r\n" + comnelRest;
  }
};

std::string lines(const std::vector<std::string>& all) {
  std::string text;
  for (const auto& line : all) text += line + "\r\n";
  return text;
}

Case validCase(Random& random) {
  Case c;
  c.nodes = static_cast<int>(random.below(30));  // 0 nodes is a valid case too
  c.dof = 1 + static_cast<int>(random.below(3));
  c.slots = 1 + static_cast<int>(random.below(4));
  c.elements = 1 + static_cast<int>(random.below(25));
  c.step = random.below(4) == 0 ? 0 : 1 + static_cast<int>(random.below(99));
  const int n = c.nodes, d = c.dof;

  std::vector<std::string> codeLines, valueLines;
  int equations = 0;
  for (int node = 1; node <= n; ++node) {
    std::vector<int> codes(d, 0);
    if (random.unit() < 0.3) {
      for (int& code : codes) code = random.unit() < 0.5 ? 1 : 0;
      codes[random.below(d)] = 1;
      std::string line = intField(node);
      for (int code : codes) line += intField(code);
      codeLines.push_back(line);
    }
    for (int code : codes) equations += code == 0;
    if (random.unit() < 0.2) {
      std::string line = std::to_string(node);
      for (int k = 0; k < d; ++k) line += format(" %.7E", random.unit() < 0.7 ? random.between(1, 5000) : 0.0);
      valueLines.push_back(line);
    }
  }
  c.header = {std::to_string(n), std::to_string(codeLines.size()), std::to_string(valueLines.size()), "1",
              std::to_string(d), std::to_string(c.slots), "0"};
  std::string table;
  for (int i = 0; i < 30; ++i) table += format("%15.7E", random.between(-100, 100));
  std::vector<std::string> rest = codeLines;
  rest.insert(rest.end(), valueLines.begin(), valueLines.end());
  for (const std::string& line :
       {std::string("3 1 0 2 0"), table + " 1 2 3 4 5", std::string("1 2.5 0 1 0 1.0E-06"),
        std::to_string(equations), std::string("0 1 0 0 0.0 1.0 0"), std::string("Generated case"),
        std::string("for both builds"), std::string(""), std::string("KN"), std::string("M"),
        std::string("STEP"), std::string("CROSS")})
    rest.push_back(line);
  c.comnelRest = lines(rest);
  c.rowLines = codeLines.size() + valueLines.size();
  c.setComnel();

  c.files["TEMP.DAT"] = lines({intField(c.step)});
  if (c.step != 0) {
    std::vector<std::string> load = {intField(c.step) + intField(1) + intField(0) + intField(0)};
    std::string line;
    for (int i = 0; i < n * d; ++i) {
      line += format("%15.7E", random.between(-2000, 2000));
      if ((i + 1) % 5 == 0 || i + 1 == n * d) {
        load.push_back(line);
        line.clear();
      }
    }
    c.files[std::to_string(c.step) + ".unf"] = lines(load);
  }

  std::vector<int32_t> slots(static_cast<size_t>(n * c.slots), 0);
  for (int32_t& slot : slots) {
    if (random.unit() < 0.6) slot = 1 + static_cast<int32_t>(random.below(c.elements));
  }
  c.files["nei.unf"] = sequentialRecord(bytesOf(slots));

  if (!valueLines.empty()) {
    std::vector<double> displacements(static_cast<size_t>(n * d));
    for (double& value : displacements) value = random.between(-0.05, 0.05);
    c.files["u.UNF"] = sequentialRecord(bytesOf(displacements));
  }

  std::string elements;
  for (int e = 0; e < c.elements; ++e) {
    std::vector<double> values;
    for (int k = 0; k < d + 6; ++k) values.push_back(random.between(-1000, 1000));
    std::string record = bytesOf(values);
    record += bytesOf(std::vector<int32_t>{static_cast<int32_t>(random.below(4)) - (random.unit() < 0.05 ? 5 : 0)});
    record += bytesOf(std::vector<float>{static_cast<float>(random.unit())});
    record.resize(static_cast<size_t>(32 * d + 224), '\0');
    elements += record;
  }
  c.files["el.unf"] = elements;

  c.files["b.UNF"] = random.below(2) ? sequentialRecord("") : sequentialRecord(bytesOf(std::vector<double>{1.5, -2.0}));
  return c;
}

// The names of a case's inputs and outputs.
std::vector<std::string> fileNames(const Case& c) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : c.files) names.push_back(name);
  return names;
}

// Replaces one blank-separated token of a text file.
bool replaceToken(Random& random, std::string& text, const std::string& by) {
  std::vector<std::pair<size_t, size_t>> tokens;
  for (size_t i = 0; i < text.size();) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    tokens.emplace_back(i, end - i);
    i = end;
  }
  if (tokens.empty()) return false;
  const auto [at, length] = tokens[random.below(tokens.size())];
  text.replace(at, length, by);
  return true;
}

const std::vector<std::string> kBadWords = {"abc", "1.5.2", "+", "--3", "1e999", "-1e999", "NaN", "1,2",
                                            "9999999999999", "0x10", "'", "/", "3*", "*", "1d5", ".", "-0"};
const std::vector<int64_t> kHugeCounts = {2147483647, 1073741824, 65536, 100000, -5, 2147483648LL, -2147483648LL};

constexpr uint64_t kFaultKinds = 13;

// One fault of the given kind (below kFaultKinds; kFaultKinds: any), its
// details picked at random, applied to a valid case.
void addFault(Random& random, Case& c, uint64_t kind = kFaultKinds) {
  const std::vector<std::string> names = fileNames(c);
  const std::string name = random.pick(names);
  const bool binary = name.ends_with(".unf") && name != std::to_string(c.step) + ".unf";
  const bool isBinary = binary || name == "u.UNF" || name == "b.UNF";
  switch (kind < kFaultKinds ? kind : random.below(kFaultKinds)) {
    case 0:
      c.files.erase(name);
      c.what = "missing " + name;
      break;
    case 1:
      c.files.erase(name);
      c.directories.push_back(name);
      c.what = "directory " + name;
      break;
    case 2: {
      std::string& bytes = c.files[name];
      const size_t keep = bytes.empty() ? 0 : random.below(bytes.size());
      bytes.resize(keep);
      c.what = "cut " + name + " at " + std::to_string(keep);
      break;
    }
    case 3:
      c.files[name].clear();
      c.what = "empty " + name;
      break;
    case 4: {
      const std::string text = random.pick(std::vector<std::string>{"COMNEL.DAT", "TEMP.DAT"});
      const std::string target = c.step != 0 && random.below(2) ? std::to_string(c.step) + ".unf" : text;
      const std::string word = random.pick(kBadWords);
      if (target == "COMNEL.DAT" && random.below(2)) {
        c.header[random.below(c.header.size())] = word;
        c.setComnel();
      } else {
        replaceToken(random, c.files[target], word);
      }
      c.what = "word " + word + " in " + target;
      break;
    }
    case 5: {
      const int64_t node = random.pick(std::vector<int64_t>{0, -1, c.nodes + 1, 2147483647, -2147483648LL});
      c.comnelRest = intField(node) + std::string(static_cast<size_t>(12 * c.dof), ' ') + "\r\n" + c.comnelRest;
      c.comnelRest.replace(12 * (c.dof + 1) - 1, 1, "1");
      ++c.rowLines;
      c.header[1] = std::to_string(std::stoll(c.header[1]) + 1);
      c.setComnel();
      c.what = "code line of node " + std::to_string(node);
      break;
    }
    case 6: {
      if (c.nodes == 0) return addFault(random, c);
      const int32_t element = static_cast<int32_t>(
          random.pick(std::vector<int64_t>{c.elements + 1, -3, 2147483647, -2147483648LL, 1000000}));
      std::string& bytes = c.files["nei.unf"];
      const size_t slot = random.below(static_cast<uint64_t>(c.nodes * c.slots));
      std::memcpy(bytes.data() + 4 + 4 * slot, &element, 4);
      c.what = "element " + std::to_string(element) + " in slot " + std::to_string(slot);
      break;
    }
    case 7: {
      const size_t field = random.pick(std::vector<size_t>{0, 1, 2, 4, 5});
      const int64_t count = random.pick(kHugeCounts);
      c.header[field] = std::to_string(count);
      c.setComnel();
      c.what = "header field " + std::to_string(field + 1) + " set to " + std::to_string(count);
      break;
    }
    case 11: {
      // A huge count of degrees of freedom with no nodes (and so no code or
      // value lines): every table is empty, yet the run goes on to write.
      const int64_t count = random.pick(std::vector<int64_t>{2147483647, 1073741824, 1 << 28, 100000});
      c.header[0] = c.header[1] = c.header[2] = "0";
      c.header[4] = std::to_string(count);
      for (size_t line = 0; line < c.rowLines; ++line) c.comnelRest.erase(0, c.comnelRest.find('\n') + 1);
      c.rowLines = 0;
      c.setComnel();
      c.what = "no nodes, " + std::to_string(count) + " degrees of freedom per node";
      break;
    }
    case 8: {
      const std::string step = random.pick(
          std::vector<std::string>{"100", "-2", "-1", "999", "2147483647", "abc", "3.5", "", " ", "1e2", "0100"});
      c.files["TEMP.DAT"] = lines({step});
      c.what = "step " + step;
      break;
    }
    case 9: {
      std::string& bytes = c.files[name];
      if (bytes.empty()) return addFault(random, c);
      const size_t at = random.below(bytes.size());
      bytes[at] = static_cast<char>(random.below(256));
      c.what = "byte " + std::to_string(at) + " of " + name + " set";
      break;
    }
    case 10: {
      if (!isBinary || c.files[name].size() < 8) return addFault(random, c);
      const int32_t length = static_cast<int32_t>(
          random.pick(std::vector<int64_t>{-1, -8, 1, 7, 2147483647, 1 << 20}));
      std::memcpy(c.files[name].data(), &length, 4);
      c.what = "record length " + std::to_string(length) + " in " + name;
      break;
    }
    default:
      // Full names of the case directory around the longest a short name
      // buffer holds.
      c.paddedLength = 240 + random.below(17);
      c.what = "directory name of " + std::to_string(c.paddedLength) + " characters";
      break;
  }
}

// The name as wine sees it: drive Z: is the machine's root.
std::string windowsName(const std::string& name) {
  std::string wide = "Z:" + name;
  std::replace(wide.begin(), wide.end(), '/', '\\');
  return wide;
}

int generate(const fs::path& work, uint64_t seed, int count) {
  const fs::path lnx = work / "lnx", win = work / "win";
  fs::create_directories(lnx);
  fs::create_directories(win);
  std::ofstream lnxList(work / "lnx.list"), winList(work / "win.list"), described(work / "cases.txt");
  for (int index = 0; index < count; ++index) {
    // Each case from its own stream, so that a case is the same whatever
    // the count.
    Random random{seed ^ (0x5DEECE66Dull * static_cast<uint64_t>(index + 1))};
    random.next();
    Case c = validCase(random);
    // A quarter valid; the rest take the kinds of fault in turn.
    if (index % 4 != 0) addFault(random, c, static_cast<uint64_t>(index - index / 4 - 1) % kFaultKinds);
    char id[16];
    std::snprintf(id, sizeof id, "%04d", index);
    std::string dirName = id;
    if (c.paddedLength != 0) {
      // The same length for both copies: lnx and win are both three letters.
      const size_t base = windowsName((win / "").string()).size();
      if (base + dirName.size() < c.paddedLength) dirName += "-" + std::string(c.paddedLength - base - dirName.size() - 1, 'x');
    }
    for (const fs::path& side : {lnx, win}) {
      const fs::path dir = side / dirName;
      fs::create_directory(dir);
      for (const auto& [name, bytes] : c.files) writeWhole(dir / name, bytes);
      for (const auto& name : c.directories) fs::create_directory(dir / name);
    }
    lnxList << id << '\t' << (lnx / dirName).string() << '\n';
    winList << id << '\t' << windowsName((win / dirName).string()) << '\n';
    described << id << '\t' << c.what << '\n';
  }
  return 0;
}

// ---- comparison ----

struct Outcome {
  std::string status;  // as cross_runner wrote it
  std::string out;
  std::string message;  // the report's message line, the path in one form
  std::map<std::string, std::string> entries;  // what the directory holds after the run
};

std::vector<std::pair<std::string, std::string>> readList(const fs::path& list) {
  std::vector<std::pair<std::string, std::string>> cases;
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) cases.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return cases;
}

// The message line of a report (the one with the severity and number), its
// case directory written <case> and its separators as on Linux.
std::string messageLine(const std::string& err, const std::string& caseDir, bool windows) {
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("vardo: severe (", 0) != 0 && line.rfind("vardo: error (", 0) != 0) continue;
    if (windows) {
      for (const std::string prefix : {"\\\\?\\UNC\\", "\\\\?\\"}) {
        for (size_t at; (at = line.find(prefix)) != std::string::npos;) line.erase(at, prefix.size());
      }
    }
    for (size_t at; (at = line.find(caseDir)) != std::string::npos;) line.replace(at, caseDir.size(), "<case>");
    if (windows) std::replace(line.begin(), line.end(), '\\', '/');
    return line;
  }
  return "";
}

// A new file made beside an output has a random part to its name: kept up
// to that part.
std::string entryName(const std::string& name) {
  const size_t at = name.find(".vardo-");
  return at == std::string::npos ? name : name.substr(0, at + 7) + "*";
}

Outcome outcomeOf(const fs::path& results, const std::string& id, const fs::path& dir, const std::string& shownDir,
                  bool windows) {
  Outcome outcome;
  outcome.status = readWhole(results / (id + ".status"));
  while (!outcome.status.empty() && std::isspace(static_cast<unsigned char>(outcome.status.back())))
    outcome.status.pop_back();
  outcome.out = readWhole(results / (id + ".out"));
  outcome.message = messageLine(readWhole(results / (id + ".err")), shownDir, windows);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    std::string& value = outcome.entries[entryName(entry.path().filename().string())];
    value += entry.is_directory() ? "<directory>" : readWhole(entry.path());
  }
  return outcome;
}

// The status as a failure number would read on both: Linux keeps the low
// eight bits, Windows has C0000000 plus the number.
std::string sameFormStatus(const std::string& status) {
  if (status.rfind("exit ", 0) != 0) return status;
  const uint64_t value = std::strtoull(status.c_str() + 5, nullptr, 10);
  if (value >= 0xC0000000u && value < 0xC0000100u) return "exit " + std::to_string(value - 0xC0000000u);
  return status;
}

std::string shown(const std::string& bytes) {
  std::string text;
  for (char ch : bytes.substr(0, 200)) {
    if (ch == '\r') text += "\\r";
    else if (ch == '\n') text += "\\n";
    else text += ch;
  }
  return text;
}

int compare(const fs::path& work) {
  const auto lnxCases = readList(work / "lnx.list");
  const auto winCases = readList(work / "win.list");
  std::map<std::string, std::string> what;
  for (const auto& [id, text] : readList(work / "cases.txt")) what[id] = text;
  if (lnxCases.size() != winCases.size() || lnxCases.empty()) fail("the case lists differ or are empty");
  int differing = 0;
  for (size_t i = 0; i < lnxCases.size(); ++i) {
    const std::string& id = lnxCases[i].first;
    const std::string winDir = winCases[i].second;
    const fs::path winHostDir = work / "win" / fs::path(lnxCases[i].second).filename();
    const Outcome lnx = outcomeOf(work / "lnx-results", id, lnxCases[i].second, lnxCases[i].second, false);
    const Outcome win = outcomeOf(work / "win-results", id, winHostDir, winDir, true);
    std::vector<std::string> differences;
    if (sameFormStatus(lnx.status) != sameFormStatus(win.status))
      differences.push_back("status: linux " + lnx.status + ", windows " + win.status);
    if (lnx.out != win.out) differences.push_back("standard output: linux \"" + shown(lnx.out) + "\", windows \"" + shown(win.out) + "\"");
    if (lnx.message != win.message)
      differences.push_back("report: linux \"" + lnx.message + "\", windows \"" + win.message + "\"");
    for (const auto& [name, bytes] : lnx.entries) {
      auto other = win.entries.find(name);
      if (other == win.entries.end()) differences.push_back(name + ": left on linux only");
      else if (other->second != bytes) differences.push_back(name + ": contents differ");
    }
    for (const auto& [name, bytes] : win.entries) {
      if (!lnx.entries.contains(name)) differences.push_back(name + ": left on windows only");
    }
    if (differences.empty()) continue;
    ++differing;
    std::printf("case %s (%s) differs:\n", id.c_str(), what[id].c_str());
    for (const auto& difference : differences) std::printf("  %s\n", difference.c_str());
  }
  std::printf("cross-build: %zu cases, %d differ\n", lnxCases.size(), differing);
  return differing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 5) {
    return generate(fs::absolute(argv[2]), std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]));
  }
  if (mode == "compare" && argc == 3) return compare(fs::absolute(argv[2]));
  std::fprintf(stderr, "usage: cross_cases generate WORK SEED COUNT | cross_cases compare WORK\n");
  return 2;
}

// Writes a complete case directory for one run of the program: COMNEL.DAT,
// TEMP.DAT, nei.unf, the load-step file, el.unf, u.UNF and b.UNF.
//
// The generator stands apart from the program it feeds: it shares no code
// with it and writes every file from the file layouts alone, so that a fault
// in the program's readers cannot hide in a case built by the same code.
//
// The mesh is a 3-D grid of nodes numbered x fastest. Elements are spread
// evenly along the node numbering; each is listed at about four nodes next to
// one another on the grid (its base node and the neighbours along x, y and
// z), so the records that one node names lie close together in el.unf, as
// they do in a mesh numbered along its grid. Everything comes from one seeded
// generator: the same flags give the same bytes.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct CaseSizes {
  int64_t nodes = 1000;
  int32_t dofPerNode = 3;
  int32_t slotsPerNode = 8;
  int64_t elements = 1500;
  double fixedFraction = 0.05;
  double namedFraction = 1.0;  // of the elements, the share listed at any node
  int64_t spread = 1;          // element e is record (e - 1) x spread + 1 of el.unf
  int64_t valueNodes = 10;
  uint64_t seed = 1;
  int32_t loadStep = 7;
  std::string outDir;
};

// What the generator decided, written next to the files for the scripts.
struct CaseCounts {
  int64_t codeLineCount = 0;
  int64_t valueLineCount = 0;
  int64_t equationCount = 0;
  int64_t filledSlots = 0;
  int64_t droppedListings = 0;
  int64_t negativeStates = 0;
  int64_t zeroForces = 0;
};

// splitmix64: small, fast and fully determined by its seed.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double between(double low, double high) { return low + (high - low) * unit(); }
  uint64_t below(uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
};

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "generate_case: %s\n", text.c_str());
  std::exit(2);
}

// A file written through one large buffer.
struct OutFile {
  std::FILE* file = nullptr;
  std::string path;
  std::vector<char> buffer;
};

OutFile openOut(const std::string& dir, const char* name) {
  OutFile out;
  out.path = dir + "/" + name;
  out.file = std::fopen(out.path.c_str(), "wb");
  if (!out.file) fail("cannot create " + out.path + ": " + std::strerror(errno));
  out.buffer.resize(8u << 20);
  std::setvbuf(out.file, out.buffer.data(), _IOFBF, out.buffer.size());
  return out;
}

void put(OutFile& out, const void* data, size_t bytes) {
  if (bytes != 0 && std::fwrite(data, 1, bytes, out.file) != bytes)
    fail("cannot write " + out.path + ": " + std::strerror(errno));
}

void put(OutFile& out, std::string_view text) { put(out, text.data(), text.size()); }

void closeOut(OutFile& out) {
  if (std::fclose(out.file) != 0) fail("cannot close " + out.path + ": " + std::strerror(errno));
  out.file = nullptr;
}

// Binary values are little-endian; this machine stores them so already.
static_assert(std::endian::native == std::endian::little);

void putInt32(OutFile& out, int32_t value) { put(out, &value, 4); }

// Text lines end with CR LF.
void putLine(OutFile& out, std::string_view text) {
  put(out, text);
  put(out, "\r\n");
}

std::string int32Field(int64_t value) {
  char field[32];
  std::snprintf(field, sizeof field, "%12lld", static_cast<long long>(value));
  return field;
}

// A real32 in 15 columns: a blank, an optional sign, 8 significant digits
// and a two-digit exponent.
std::string real32Field(float value) {
  char field[32];
  std::snprintf(field, sizeof field, "%15.7E", static_cast<double>(value));
  return field;
}

int64_t parseInteger(const char* flag, const char* text) {
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') fail(std::string("bad value for ") + flag);
  return value;
}

double parseReal(const char* flag, const char* text) {
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || *end != '\0') fail(std::string("bad value for ") + flag);
  return value;
}

void printUsage() {
  std::fprintf(stderr,
               "usage: generate_case --out DIR [--nodes N] [--dof D] [--slots S]\n"
               "         [--elements E] [--fixed-fraction F] [--value-nodes V]\n"
               "         [--named-fraction F] [--spread S]\n"
               "         [--seed X] [--load-step K]\n");
}

CaseSizes parseFlags(int argc, char** argv) {
  CaseSizes sizes;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "--help") {
      printUsage();
      std::exit(0);
    }
    if (i + 1 >= argc) {
      printUsage();
      fail("missing value for " + std::string(flag));
    }
    const char* value = argv[++i];
    if (flag == "--out") sizes.outDir = value;
    else if (flag == "--nodes") sizes.nodes = parseInteger(argv[i - 1], value);
    else if (flag == "--dof") sizes.dofPerNode = static_cast<int32_t>(parseInteger(argv[i - 1], value));
    else if (flag == "--slots") sizes.slotsPerNode = static_cast<int32_t>(parseInteger(argv[i - 1], value));
    else if (flag == "--elements") sizes.elements = parseInteger(argv[i - 1], value);
    else if (flag == "--fixed-fraction") sizes.fixedFraction = parseReal(argv[i - 1], value);
    else if (flag == "--named-fraction") sizes.namedFraction = parseReal(argv[i - 1], value);
    else if (flag == "--spread") sizes.spread = parseInteger(argv[i - 1], value);
    else if (flag == "--value-nodes") sizes.valueNodes = parseInteger(argv[i - 1], value);
    else if (flag == "--seed") sizes.seed = static_cast<uint64_t>(parseInteger(argv[i - 1], value));
    else if (flag == "--load-step") sizes.loadStep = static_cast<int32_t>(parseInteger(argv[i - 1], value));
    else {
      printUsage();
      fail("unknown flag " + std::string(flag));
    }
  }
  if (sizes.outDir.empty()) {
    printUsage();
    fail("--out is required");
  }
  if (sizes.nodes < 1 || sizes.nodes > INT32_MAX) fail("--nodes must be 1 to 2^31-1");
  if (sizes.dofPerNode < 1 || sizes.dofPerNode > 3) fail("--dof must be 1 to 3");
  if (sizes.slotsPerNode < 1) fail("--slots must be at least 1");
  if (sizes.elements < 1 || sizes.elements > INT32_MAX) fail("--elements must be 1 to 2^31-1");
  if (sizes.fixedFraction < 0 || sizes.fixedFraction > 1) fail("--fixed-fraction must be 0 to 1");
  if (sizes.namedFraction <= 0 || sizes.namedFraction > 1) fail("--named-fraction must be above 0, at most 1");
  if (sizes.spread < 1 || (sizes.elements - 1) * sizes.spread + 1 > INT32_MAX)
    fail("--spread must be at least 1, with element numbers within 2^31-1");
  if (sizes.valueNodes < 0 || sizes.valueNodes > sizes.nodes) fail("--value-nodes must be 0 to --nodes");
  if (sizes.loadStep < 0 || sizes.loadStep > 99) fail("--load-step must be 0 to 99");
  if (sizes.nodes * sizes.slotsPerNode * 4 > 2147483639LL) fail("nei.unf record would need subrecords");
  if (sizes.nodes * sizes.dofPerNode * 8 > 2147483639LL) fail("u.UNF record would need subrecords");
  return sizes;
}

// Tables in memory, node index fastest, 0-based.
struct CaseTables {
  std::vector<int32_t> nodeCodes;     // nodes x dof
  std::vector<float> nodeValues;      // nodes x dof
  std::vector<int32_t> nodeElements;  // nodes x slots
};

// Picks the nodes with code lines and with values, and their rows.
void chooseNodeRows(const CaseSizes& sizes, Random& random, CaseTables& tables, CaseCounts& counts) {
  const int64_t n = sizes.nodes;
  const int32_t d = sizes.dofPerNode;
  tables.nodeCodes.assign(static_cast<size_t>(n * d), 0);
  tables.nodeValues.assign(static_cast<size_t>(n * d), 0.0f);

  for (int64_t node = 0; node < n; ++node) {
    if (random.unit() >= sizes.fixedFraction) continue;
    // Codes 0 and 1, at least one 1 so that the row's sum is not 0.
    const int32_t forcedOne = static_cast<int32_t>(random.below(static_cast<uint64_t>(d)));
    for (int32_t dof = 0; dof < d; ++dof) {
      int32_t code = (dof == forcedOne || random.unit() < 0.5) ? 1 : 0;
      tables.nodeCodes[static_cast<size_t>(dof * n + node)] = code;
    }
    ++counts.codeLineCount;
  }

  // Distinct value nodes, spread over the whole numbering (selection
  // sampling keeps them in ascending order with no set).
  int64_t wanted = sizes.valueNodes;
  for (int64_t node = 0; node < n && wanted > 0; ++node) {
    if (random.below(static_cast<uint64_t>(n - node)) >= static_cast<uint64_t>(wanted)) continue;
    --wanted;
    const int32_t forcedValue = static_cast<int32_t>(random.below(static_cast<uint64_t>(d)));
    for (int32_t dof = 0; dof < d; ++dof) {
      float value = 0.0f;
      if (dof == forcedValue || random.unit() < 0.3)
        value = static_cast<float>(random.between(10.0, 5000.0));
      tables.nodeValues[static_cast<size_t>(dof * n + node)] = value;
    }
    ++counts.valueLineCount;
  }

  for (int32_t code : tables.nodeCodes)
    if (code == 0) ++counts.equationCount;
}

// Lists every element at its base node and the grid neighbours along x, y
// and z (sometimes also the x-y diagonal, sometimes without z), each in a
// random free slot of that node. A node whose slots are full skips the
// listing.
void listElements(const CaseSizes& sizes, Random& random, CaseTables& tables, CaseCounts& counts) {
  const int64_t n = sizes.nodes;
  const int32_t s = sizes.slotsPerNode;
  tables.nodeElements.assign(static_cast<size_t>(n * s), 0);
  std::vector<int32_t> filled(static_cast<size_t>(n), 0);

  const int64_t nx = std::max<int64_t>(1, std::llround(std::cbrt(static_cast<double>(n))));
  const int64_t ny = nx;
  const int64_t layer = nx * ny;

  auto step = [n](int64_t node, int64_t coordinate, int64_t extent, int64_t stride) {
    // Towards the next grid point along one axis, or back at the far side.
    if (coordinate + 1 < extent && node + stride < n) return node + stride;
    if (node - stride >= 0) return node - stride;
    return node;
  };

  std::vector<int64_t> listed;
  // Elements left out of nei.unf stay in el.unf: a run then names a small
  // part of a large file. (No draw at all for the default of 1, so that the
  // cases without the flag keep their bytes.)
  Random named{random.state ^ 0x6E616D6564ull};
  for (int64_t element = 1; element <= sizes.elements; ++element) {
    if (sizes.namedFraction < 1.0 && named.unit() >= sizes.namedFraction) continue;
    const int64_t base = (element - 1) * n / sizes.elements;
    const int64_t x = base % nx;
    const int64_t y = (base / nx) % ny;
    const int64_t z = base / layer;
    const int64_t nz = (n + layer - 1) / layer;
    const int64_t alongX = step(base, x, nx, 1);
    const int64_t alongY = step(base, y, ny, nx);
    const int64_t alongZ = step(base, z, nz, layer);

    listed.assign({base, alongX, alongY});
    const uint64_t shape = random.below(8);
    if (shape != 0) listed.push_back(alongZ);                // 7 in 8 reach along z
    if (shape == 1) listed.push_back(step(alongX, y, ny, nx));  // 1 in 8 add the diagonal
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());

    for (int64_t node : listed) {
      int32_t& count = filled[static_cast<size_t>(node)];
      if (count >= s) {
        ++counts.droppedListings;
        continue;
      }
      // The k-th free slot of the node, k at random.
      int64_t pick = static_cast<int64_t>(random.below(static_cast<uint64_t>(s - count)));
      for (int32_t slot = 0; slot < s; ++slot) {
        int32_t& entry = tables.nodeElements[static_cast<size_t>(slot * n + node)];
        if (entry != 0) continue;
        if (pick-- == 0) {
          entry = static_cast<int32_t>((element - 1) * sizes.spread + 1);
          break;
        }
      }
      ++count;
      ++counts.filledSlots;
    }
  }
}

void writeComnel(const CaseSizes& sizes, const CaseTables& tables, const CaseCounts& counts,
                 Random& random) {
  const int64_t n = sizes.nodes;
  const int32_t d = sizes.dofPerNode;
  OutFile out = openOut(sizes.outDir, "COMNEL.DAT");
  std::string line;

  // Header: nodeCount codeLineCount valueLineCount headerInt4 dofPerNode
  // slotsPerNode headerInt7, spaced freely.
  line = std::to_string(n) + " " + std::to_string(counts.codeLineCount) + " " +
         std::to_string(counts.valueLineCount) + " 1 " + std::to_string(d) + " " +
         std::to_string(sizes.slotsPerNode) + " 0";
  putLine(out, line);

  for (int64_t node = 0; node < n; ++node) {
    bool coded = false;
    for (int32_t dof = 0; dof < d; ++dof) coded |= tables.nodeCodes[static_cast<size_t>(dof * n + node)] != 0;
    if (!coded) continue;
    line = int32Field(node + 1);
    for (int32_t dof = 0; dof < d; ++dof) line += int32Field(tables.nodeCodes[static_cast<size_t>(dof * n + node)]);
    putLine(out, line);
  }
  for (int64_t node = 0; node < n; ++node) {
    bool valued = false;
    for (int32_t dof = 0; dof < d; ++dof) valued |= tables.nodeValues[static_cast<size_t>(dof * n + node)] != 0.0f;
    if (!valued) continue;
    line = std::to_string(node + 1);
    for (int32_t dof = 0; dof < d; ++dof) {
      line += ' ';
      line += real32Field(tables.nodeValues[static_cast<size_t>(dof * n + node)]);
    }
    putLine(out, line);
  }

  putLine(out, "3 1 0 2 0");  // control line
  line.clear();
  for (int i = 0; i < 30; ++i) line += real32Field(static_cast<float>(random.between(-100.0, 100.0)));
  line += " 1 2 3 4 5";
  putLine(out, line);  // table line: thirty reals and five integers on one line
  putLine(out, "1 2.5 0 1 0 1.0E-06");  // parameter line
  putLine(out, std::to_string(counts.equationCount));
  putLine(out, "0 1 0 0 0.0 1.0 0");  // step line: loadHeader, bmax, stepReal, stepInt
  line = "Benchmark case: ";
  line += std::to_string(n);
  line += " nodes, ";
  line += std::to_string(sizes.elements);
  line += " elements, seed ";
  line += std::to_string(sizes.seed);
  putLine(out, line);
  putLine(out, "Grid mesh, elements listed at neighbouring nodes");
  putLine(out, "");
  putLine(out, "KN");
  putLine(out, "M");
  putLine(out, "STEP");
  putLine(out, "BENCH");
  closeOut(out);
}

void writeTempDat(const CaseSizes& sizes) {
  OutFile out = openOut(sizes.outDir, "TEMP.DAT");
  putLine(out, int32Field(sizes.loadStep));
  closeOut(out);
}

// The loads of the step as text: four header integers, then N x D real32
// fields of 15 columns, five to a line, dof 1 of every node first.
void writeLoadFile(const CaseSizes& sizes, const CaseTables& tables, Random& random) {
  if (sizes.loadStep == 0) return;
  const std::string name = std::to_string(sizes.loadStep) + ".unf";
  OutFile out = openOut(sizes.outDir, name.c_str());
  putLine(out, int32Field(sizes.loadStep) + int32Field(1) + int32Field(0) + int32Field(0));
  const int64_t total = sizes.nodes * sizes.dofPerNode;
  std::string line;
  for (int64_t i = 0; i < total; ++i) {
    // Loads on fixed degrees of freedom are 0.0, as the suite writes them.
    float load = tables.nodeCodes[static_cast<size_t>(i)] != 0
                     ? 0.0f
                     : static_cast<float>(random.between(-2000.0, 2000.0));
    line += real32Field(load);
    if ((i + 1) % 5 == 0 || i + 1 == total) {
      putLine(out, line);
      line.clear();
    }
  }
  closeOut(out);
}

// A sequential binary file of one record: length, data, length.
void writeOneRecordFile(const std::string& dir, const char* name, const void* data, int64_t bytes) {
  OutFile out = openOut(dir, name);
  putInt32(out, static_cast<int32_t>(bytes));
  put(out, data, static_cast<size_t>(bytes));
  putInt32(out, static_cast<int32_t>(bytes));
  closeOut(out);
}

void writeNeighbours(const CaseSizes& sizes, const CaseTables& tables) {
  writeOneRecordFile(sizes.outDir, "nei.unf", tables.nodeElements.data(),
                     static_cast<int64_t>(tables.nodeElements.size() * sizeof(int32_t)));
}

void writeDisplacements(const CaseSizes& sizes, Random& random) {
  std::vector<double> displacements(static_cast<size_t>(sizes.nodes * sizes.dofPerNode));
  for (double& value : displacements) value = random.between(-0.05, 0.05);
  writeOneRecordFile(sizes.outDir, "u.UNF", displacements.data(),
                     static_cast<int64_t>(displacements.size() * sizeof(double)));
}

// One direct-access record per element: 32 D + 224 bytes, of which the first
// 8 D + 56 hold direction, six values (the force fourth), the state and the
// extra; the rest is zero.
void writeElements(const CaseSizes& sizes, Random& random, CaseCounts& counts) {
  const int32_t d = sizes.dofPerNode;
  const size_t recordBytes = static_cast<size_t>(32 * d + 224);
  OutFile out = openOut(sizes.outDir, "el.unf");
  std::vector<unsigned char> record(recordBytes, 0);
  for (int64_t element = 1; element <= sizes.elements; ++element) {
    double direction[3] = {0, 0, 0};
    double length = 0;
    do {
      length = 0;
      for (int32_t k = 0; k < d; ++k) {
        direction[k] = random.between(-1.0, 1.0);
        length += direction[k] * direction[k];
      }
    } while (length < 1e-6);
    length = std::sqrt(length);
    for (int32_t k = 0; k < d; ++k) direction[k] /= length;

    double values[6];
    for (double& value : values) value = random.between(-1.0e3, 1.0e3);
    const double forceDraw = random.unit();
    if (forceDraw < 0.005) values[3] = 0.0;
    else if (forceDraw < 0.01) values[3] = -0.0;
    else values[3] = random.between(-5.0e3, 5.0e3);
    if (values[3] == 0.0) ++counts.zeroForces;

    int32_t state = static_cast<int32_t>(random.below(4));
    if (random.unit() < 0.03) {
      state = -1;
      ++counts.negativeStates;
    }
    const float extra = static_cast<float>(random.between(0.0, 1.0));

    unsigned char* at = record.data();
    std::memcpy(at, direction, static_cast<size_t>(8 * d));
    at += 8 * d;
    std::memcpy(at, values, sizeof values);
    at += sizeof values;
    std::memcpy(at, &state, 4);
    std::memcpy(at + 4, &extra, 4);
    put(out, record.data(), record.size());
    // The records between two elements are never named: left as a hole
    // (they read as zeros), so that a wide spread costs no disk.
    if (sizes.spread > 1 && element < sizes.elements &&
        std::fseek(out.file, static_cast<long>(recordBytes) * (sizes.spread - 1), SEEK_CUR) != 0)
      fail("cannot seek in " + out.path + ": " + std::strerror(errno));
  }
  closeOut(out);
}

// b.UNF must exist before a run; it is overwritten. An empty record will do.
void writeEmptyResult(const CaseSizes& sizes) { writeOneRecordFile(sizes.outDir, "b.UNF", nullptr, 0); }

void writeCaseInfo(const CaseSizes& sizes, const CaseCounts& counts) {
  OutFile out = openOut(sizes.outDir, "case.info");
  char text[1024];
  std::snprintf(text, sizeof text,
                "nodes=%lld\ndof=%d\nslots=%d\nelements=%lld\nfixedFraction=%g\nnamedFraction=%g\nspread=%lld\n"
                "valueNodes=%lld\n"
                "seed=%llu\nloadStep=%d\ncodeLineCount=%lld\nvalueLineCount=%lld\n"
                "equationCount=%lld\nfilledSlots=%lld\ndroppedListings=%lld\n"
                "negativeStates=%lld\nzeroForces=%lld\n",
                static_cast<long long>(sizes.nodes), sizes.dofPerNode, sizes.slotsPerNode,
                static_cast<long long>(sizes.elements), sizes.fixedFraction, sizes.namedFraction,
                static_cast<long long>(sizes.spread),
                static_cast<long long>(sizes.valueNodes), static_cast<unsigned long long>(sizes.seed),
                sizes.loadStep, static_cast<long long>(counts.codeLineCount),
                static_cast<long long>(counts.valueLineCount), static_cast<long long>(counts.equationCount),
                static_cast<long long>(counts.filledSlots), static_cast<long long>(counts.droppedListings),
                static_cast<long long>(counts.negativeStates), static_cast<long long>(counts.zeroForces));
  put(out, std::string_view(text));
  closeOut(out);
}

}  // namespace

int main(int argc, char** argv) {
  const CaseSizes sizes = parseFlags(argc, argv);
  std::error_code error;
  std::filesystem::create_directories(sizes.outDir, error);
  if (error) fail("cannot create " + sizes.outDir + ": " + error.message());
  // One stream per file, so that a change to one file's contents does not
  // shift the values of another.
  Random rowRandom{sizes.seed * 8 + 1};
  Random meshRandom{sizes.seed * 8 + 2};
  Random textRandom{sizes.seed * 8 + 3};
  Random loadRandom{sizes.seed * 8 + 4};
  Random displacementRandom{sizes.seed * 8 + 5};
  Random elementRandom{sizes.seed * 8 + 6};

  CaseTables tables;
  CaseCounts counts;
  chooseNodeRows(sizes, rowRandom, tables, counts);
  listElements(sizes, meshRandom, tables, counts);

  writeComnel(sizes, tables, counts, textRandom);
  writeTempDat(sizes);
  writeLoadFile(sizes, tables, loadRandom);
  writeNeighbours(sizes, tables);
  if (counts.valueLineCount > 0) writeDisplacements(sizes, displacementRandom);
  writeElements(sizes, elementRandom, counts);
  writeEmptyResult(sizes);
  writeCaseInfo(sizes, counts);
  return 0;
}

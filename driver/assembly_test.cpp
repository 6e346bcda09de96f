// The fields of a record at their offsets; and the assembly against a plain
// reading of its rule, on element files with the awkward values (NaN and
// infinite products, -0.0 forces, inactive elements) and with unreadable
// records: every way of reaching the records (from the table read in order,
// one record at a time, on two threads, after refused reads) gives the same
// rhs, bit for bit (a NaN for a NaN), and the same lines.
#include "driver/assembly.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "datafiles/channel.h"
#include "datafiles/step_files.h"
#include "driver/equation_numbering.h"
#include "platform/system_calls.h"
#include "tests/support/channel_testing.h"
#include "tests/support/child_process.h"
#include "tests/support/file_handles.h"

namespace vardo {
namespace {

using testing::ScratchDir;

template <class T>
void put(std::string& file, size_t offset, T value) {
  std::memcpy(file.data() + offset, &value, sizeof value);
}

// With two degrees of freedom a record is 288 bytes apart from the next and
// carries 72 bytes of fields: direction at 0 and 8, elementForce at 40,
// elementState at 64. Element 3's force lies at byte 616. Every other field
// holds a value that would show in rhs if it were taken for one of these.
TEST(Assembly, TakesTheFieldsOfEachRecordAtTheirOffsets) {
  ScratchDir dir;
  std::string file(3 * 288, '\0');
  const size_t third = 2 * 288;
  put(file, third + 0, 0.6);
  put(file, third + 8, 0.8);
  put(file, third + 16, 1000.0);
  put(file, third + 24, 2000.0);
  put(file, third + 32, 3000.0);
  put(file, 616, 10.0);
  put(file, third + 48, 5000.0);
  put(file, third + 56, 6000.0);
  put(file, third + 64, int32_t{0});
  put(file, third + 68, 7.5f);
  put(file, third + 72, 9000.0);  // beyond the fields
  // Element 1 is inactive (elementState below 0): its force never counts.
  put(file, 0, 1.0);
  put(file, 8, 1.0);
  put(file, 40, 99.0);
  put(file, 64, int32_t{-1});
  testing::writeFile(dir.file("el.unf"), file);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);

  ProblemDescription problem;
  problem.dofPerNode = 2;
  createTable(problem.nodeCodes, 1, 2);
  createTable(problem.nodeValues, 1, 2);
  deriveEquationNumbering(problem);
  StepTables tables;
  createTable(tables.nodeElements, 1, 2);
  tables.nodeElements.at(1, 1) = 3;  // slot 1 adds the force
  tables.nodeElements.at(1, 2) = 1;
  createTable(tables.nodeLoads, 1, 2);
  tables.nodeLoads.at(1, 1) = 1.0f;
  tables.nodeLoads.at(1, 2) = 2.0f;
  createTable(tables.rhs, 2, 1);
  EXPECT_EQ(elementRecordLength(2), 72);
  openElementFile(problem.dofPerNode, 2);
  assembleRhs(problem, tables, 2);
  closeChannel(2);
  EXPECT_EQ(tables.rhs.data[0], 1.0 - 10.0 * 0.6);
  EXPECT_EQ(tables.rhs.data[1], 2.0 - 10.0 * 0.8);

  releaseTable(tables.nodeElements);
  releaseTable(tables.nodeLoads);
  releaseTable(tables.rhs);
  releaseProblemTables(problem);
  ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
}  // namespace vardo

namespace vardo::testing {
namespace {

struct Element {
  double direction[3] = {};
  double force = 0.0;
  int32_t state = 0;
};

struct AssemblyCase {
  int64_t nodes = 0;
  int64_t slots = 0;
  std::vector<int32_t> codes;         // nodes x 3, node fastest
  std::vector<float> values;          // nodes x 3
  std::vector<double> displacements;  // nodes x 3
  std::vector<float> loads;           // nodes x 3
  std::vector<int32_t> nodeElements;  // nodes x slots
  std::vector<Element> elements;      // record m is elements[m - 1]
  int64_t fileBytes = 0;              // el.unf cut here (the last record short)
};

constexpr int64_t kRecordBytes = 32 * 3 + 224;

std::string elementFile(const AssemblyCase& c) {
  std::string bytes(c.elements.size() * kRecordBytes, '\0');
  for (size_t i = 0; i < c.elements.size(); ++i) {
    char* at = bytes.data() + i * kRecordBytes;
    std::memcpy(at, c.elements[i].direction, 24);
    std::memcpy(at + 24 + 24, &c.elements[i].force, 8);
    std::memcpy(at + 24 + 48, &c.elements[i].state, 4);
  }
  bytes.resize(static_cast<size_t>(c.fileBytes));
  return bytes;
}

// Element m as the file holds it: fields beyond the end read as zero.
bool readElement(const std::string& file, int32_t m, Element& e) {
  if (m < 1 || (int64_t{m} - 1) * kRecordBytes >= static_cast<int64_t>(file.size())) return false;
  std::string record = file.substr((m - 1) * kRecordBytes, 80);
  record.resize(80, '\0');
  std::memcpy(e.direction, record.data(), 24);
  std::memcpy(&e.force, record.data() + 48, 8);
  std::memcpy(&e.state, record.data() + 72, 4);
  return true;
}

int32_t code(const AssemblyCase& c, int64_t node, int k) { return c.codes[k * c.nodes + node - 1]; }

// The rule read plainly: node by node, slot by slot.
// reads counts the records read.
void expectedResult(const AssemblyCase& c, bool everyReadRefused, std::vector<double>& rhs,
                    std::string& lines, int64_t& reads) {
  const std::string file = elementFile(c);
  for (int64_t node = 1; node <= c.nodes; ++node) {
    double nodeForce[3] = {};
    for (int64_t slot = 1; slot <= c.slots; ++slot) {
      const double slotSign = slot % 2 == 1 ? 1.0 : -1.0;
      const int32_t m = c.nodeElements[(slot - 1) * c.nodes + node - 1];
      if (m == 0) continue;
      Element e;
      if (everyReadRefused || !readElement(file, m, e)) {
        char line[64];
        std::snprintf(line, sizeof line, "  Eroare de citire la 'M =%12d\r\n", m);
        lines += line;
        break;
      }
      ++reads;
      if (e.state < 0 || e.force == 0.0) continue;
      for (int k = 0; k < 3; ++k) {
        if (code(c, node, k) == 0) nodeForce[k] += (slotSign * e.force) * e.direction[k];
      }
    }
    for (int k = 0; k < 3; ++k) {
      if (code(c, node, k) != 0) continue;
      rhs.push_back(static_cast<double>(c.loads[k * c.nodes + node - 1]) - nodeForce[k]);
      const float value = c.values[k * c.nodes + node - 1];
      if (value != 0.0f) rhs.back() += static_cast<double>(value) * c.displacements[k * c.nodes + node - 1];
    }
  }
}

template <class T>
void fill(Table<T>& table, int64_t rows, int64_t columns, const std::vector<T>& values) {
  createTable(table, rows, columns);
  std::copy(values.begin(), values.end(), table.data);
}

// Runs the assembly in a child; its rhs comes back in rhs.bin.
ChildResult assembleInChild(const AssemblyCase& c, const ScratchDir& dir,
                            const std::function<void()>& beforeAssembly,
                            const ElementTableLimits& limits = {}) {
  return runInChild([&] {
    ProblemDescription p;
    fill(p.nodeCodes, c.nodes, 3, c.codes);
    fill(p.nodeValues, c.nodes, 3, c.values);
    deriveEquationNumbering(p);
    StepTables t;
    fill(t.nodeElements, c.nodes, c.slots, c.nodeElements);
    fill(t.nodeLoads, c.nodes, 3, c.loads);
    // The rows of the nodes with values, as the run keeps them.
    for (int32_t node = 1; node <= c.nodes; ++node) {
      if (nodeHasValues(p, node)) t.nodeDisplacements.nodes.push_back(node);
    }
    const auto kept = static_cast<int64_t>(t.nodeDisplacements.nodes.size());
    std::vector<double> rows(static_cast<size_t>(kept * 3));
    for (int64_t k = 0; k < 3; ++k) {
      for (int64_t r = 0; r < kept; ++r) {
        rows[static_cast<size_t>(k * kept + r)] =
            c.displacements[static_cast<size_t>(k * c.nodes + t.nodeDisplacements.nodes[static_cast<size_t>(r)] - 1)];
      }
    }
    fill(t.nodeDisplacements.rows, kept, 3, rows);
    createTable(t.rhs, freeDegreeCount(p), 1);
    openChannel(2, dir.file("el.unf"), "OLD", Organization::directBinary, 8 * 3 + 56);
    beforeAssembly();
    const int64_t readsBefore = systemCallCountForTesting(SystemCall::read);
    assembleRhs(p, t, 2, limits);
    writeFile(dir.file("rhs.bin"), std::string(reinterpret_cast<const char*>(t.rhs.data),
                                               static_cast<size_t>(t.rhs.bytes())));
    writeFile(dir.file("reads"),
              std::to_string(systemCallCountForTesting(SystemCall::read) - readsBefore));
  });
}

// A case with every kind of record and slot; `named` of the records can
// appear in nei.unf, picked from the first and last few when small.
AssemblyCase randomCase(int64_t nodes, int64_t records, uint32_t seed) {
  std::mt19937 random(seed);
  auto unit = [&] { return std::uniform_real_distribution<double>(0.0, 1.0)(random); };
  AssemblyCase c;
  c.nodes = nodes;
  c.slots = 5;
  for (int64_t i = 0; i < nodes * 3; ++i) {
    c.codes.push_back(unit() < 0.2 ? 1 : 0);
    c.values.push_back(unit() < 0.05 ? static_cast<float>(unit() * 100) : 0.0f);
    c.displacements.push_back(unit());
    c.loads.push_back(static_cast<float>(unit() * 50 - 25));
  }
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int64_t m = 1; m <= records; ++m) {
    Element e;
    for (double& d : e.direction) d = unit() * 2 - 1;
    e.force = unit() * 1000 - 500;
    const double kind = unit();
    if (kind < 0.05) e.state = -1;
    else if (kind < 0.08) e.force = (m % 2) ? 0.0 : -0.0;
    else if (kind < 0.10) e.direction[1] = nan;                // a NaN product
    else if (kind < 0.12) e.force = inf, e.direction[2] = 0.0;  // inf x 0
    else if (kind < 0.14) e.force = -inf;
    c.elements.push_back(e);
  }
  c.fileBytes = records * kRecordBytes - 200;  // the last record cut short
  for (int64_t i = 0; i < nodes * c.slots; ++i) {
    const double kind = unit();
    int32_t m = 0;
    if (kind < 0.6) m = static_cast<int32_t>(1 + random() % records);
    else if (kind < 0.61) m = static_cast<int32_t>(records + 1 + random() % 3);  // beyond the file
    else if (kind < 0.62) m = -static_cast<int32_t>(random() % 3);             // 0 or negative
    c.nodeElements.push_back(m);
  }
  return c;
}

// Returns the number of records the rule reads.
int64_t expectSameAsTheRule(const AssemblyCase& c, const ChildResult& run, const ScratchDir& dir,
                            bool everyReadRefused = false) {
  std::vector<double> rhs;
  std::string lines;
  int64_t reads = 0;
  expectedResult(c, everyReadRefused, rhs, lines, reads);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, lines);
  // Bit for bit, except that where two different NaNs meet in a sum the
  // one that comes out depends on the order the compiler gives the operands
  // (x86 keeps the first): any NaN then stands for a NaN.
  const std::string got = readFile(dir.file("rhs.bin"));
  EXPECT_EQ(got.size(), rhs.size() * 8);
  int64_t differing = 0;
  for (size_t i = 0; i < rhs.size() && i * 8 < got.size(); ++i) {
    double value;
    std::memcpy(&value, got.data() + 8 * i, 8);
    const bool same = std::memcmp(&value, &rhs[i], 8) == 0 || (std::isnan(value) && std::isnan(rhs[i]));
    if (!same && differing++ < 5) ADD_FAILURE() << "rhs(" << i + 1 << ") " << value << " for " << rhs[i];
  }
  EXPECT_EQ(differing, 0);
  return reads;
}

int64_t readsMade(const ScratchDir& dir) { return std::stoll(readFile(dir.file("reads"))); }

class AssemblyPaths : public ::testing::Test {
 protected:
  void TearDown() override { clearSystemCallFailuresForTesting(); }
  ScratchDir dir;
};

TEST_F(AssemblyPaths, FromTheTableAsTheRuleSays) {
  for (int64_t nodes : {int64_t{60}, int64_t{40'000}}) {  // one thread, then two
    SCOPED_TRACE(nodes);
    const AssemblyCase c = randomCase(nodes, nodes / 2 + 3, 7);
    writeFile(dir.file("el.unf"), elementFile(c));
    expectSameAsTheRule(c, assembleInChild(c, dir, [] {}), dir);
  }
}

// A few records of a large file: each is read by itself where it is named,
// with no pass over the file.
TEST_F(AssemblyPaths, FewRecordsOfALargeFileReadOneByOne) {
  AssemblyCase c = randomCase(40, 20'000, 11);
  for (int32_t& m : c.nodeElements) {
    if (m > 0 && m <= 20'000) m = (m % 2) ? 1 : 20'000;  // the first and the last, cut short
  }
  writeFile(dir.file("el.unf"), elementFile(c));
  const int64_t reads = expectSameAsTheRule(c, assembleInChild(c, dir, [] {}), dir);
  EXPECT_EQ(readsMade(dir), reads);
}

// The system refuses a read: the first piece of the table, then every read.
TEST_F(AssemblyPaths, RefusedReadsAreTriedRecordByRecord) {
  const AssemblyCase c = randomCase(3000, 2000, 13);
  writeFile(dir.file("el.unf"), elementFile(c));
  expectSameAsTheRule(
      c, assembleInChild(c, dir, [] { failSystemCallForTesting(SystemCall::read, 1, platform::ErrorKind::ioError); }), dir);
  expectSameAsTheRule(
      c, assembleInChild(c, dir, [] { failSystemCallForTesting(SystemCall::read, 1, platform::ErrorKind::ioError, true); }),
      dir, true);
}

// The limits lowered so that a small file takes every path of the table:
// each is held against the rule read plainly, record by record.
ElementTableLimits lowered(int64_t pieceBytes, int64_t bytesForTwoThreads,
                           int64_t bytesPerSingleRead = int64_t{1} << 40) {
  ElementTableLimits limits;
  limits.fewListings = 0;
  limits.pieceBytes = pieceBytes;
  limits.bytesForTwoThreads = bytesForTwoThreads;
  limits.bytesPerSingleRead = bytesPerSingleRead;
  return limits;
}

// The range read on two threads, its halves in pieces of one record, of a
// few records that divide neither half, and of the whole half; on one
// thread for comparison. An odd number of records puts the boundary of the
// halves off the middle.
TEST_F(AssemblyPaths, TwoThreadsAndPieceBoundariesAsTheRuleSays) {
  const AssemblyCase c = randomCase(3000, 1501, 17);
  writeFile(dir.file("el.unf"), elementFile(c));
  const struct {
    int64_t pieceBytes, bytesForTwoThreads;
  } ways[] = {{kRecordBytes, 1}, {7 * kRecordBytes + 5, 1}, {int64_t{1} << 30, 1},
              {3 * kRecordBytes, int64_t{1} << 40}};
  for (const auto& way : ways) {
    SCOPED_TRACE(::testing::Message() << way.pieceBytes << " bytes a piece, two threads from "
                                      << way.bytesForTwoThreads);
    expectSameAsTheRule(c, assembleInChild(c, dir, [] {}, lowered(way.pieceBytes, way.bytesForTwoThreads)),
                        dir);
  }
}

// The same ways, entry by entry: each holds what the table read on one
// thread in one piece holds, bit for bit (an entry skipped at the boundary
// of the halves or of two pieces shows here even where no slot names it).
TEST_F(AssemblyPaths, EveryEntryOfTheTableAsReadInOnePiece) {
  const AssemblyCase c = randomCase(3000, 1501, 17);
  writeFile(dir.file("el.unf"), elementFile(c));
  Table<int32_t> nodeElements;
  fill(nodeElements, c.nodes, c.slots, c.nodeElements);
  openChannel(2, dir.file("el.unf"), "OLD", Organization::directBinary, 8 * 3 + 56);
  const NamedRecords named = namedRecords(nodeElements);
  ElementTable whole;
  buildElementTable(whole, 2, 3, named, nodeElements, lowered(int64_t{1} << 30, int64_t{1} << 40));
  ASSERT_EQ(whole.count, 1501);
  for (int64_t pieceBytes : {kRecordBytes, 7 * kRecordBytes + 5, int64_t{1} << 30}) {
    SCOPED_TRACE(pieceBytes);
    ElementTable table;
    buildElementTable(table, 2, 3, named, nodeElements, lowered(pieceBytes, 1));
    ASSERT_EQ(table.count, whole.count);
    EXPECT_EQ(table.first, whole.first);
    for (int64_t e = 0; e < table.count * 3; ++e) {
      if (std::memcmp(&table.products[e], &whole.products[e], 8) != 0) {
        ADD_FAILURE() << "entry " << e / 3 << " differs";
        break;
      }
    }
  }
  closeChannel(2);
  releaseTable(nodeElements);
}

// Records named far apart: the table holds one entry for each record named,
// marked in a bit per record or looked up among their numbers, and reads
// runs over the gaps that cost less to read than to skip, in pieces; on two
// threads and after a refused read as well.
TEST_F(AssemblyPaths, RecordsNamedFarApartAsTheRuleSays) {
  AssemblyCase c = randomCase(2000, 20'000, 19);
  std::mt19937 random(5);
  for (int32_t& m : c.nodeElements) {
    if (m > 0 && m <= 20'000) m = static_cast<int32_t>(1 + (m % 600) * 33 + random() % 3);
  }
  writeFile(dir.file("el.unf"), elementFile(c));
  const int64_t listings = std::count_if(c.nodeElements.begin(), c.nodeElements.end(),
                                         [](int32_t m) { return m != 0; });
  for (int64_t gapBytes : {int64_t{0}, 10 * kRecordBytes, 40 * kRecordBytes}) {
    for (int64_t twoThreadsFrom : {int64_t{1}, int64_t{1} << 40}) {
      const bool marked = twoThreadsFrom == 1;  // else looked up among the numbers
      SCOPED_TRACE(::testing::Message() << "gaps of " << gapBytes << " bytes read, two threads from "
                                        << twoThreadsFrom << (marked ? ", marked" : ""));
      ElementTableLimits limits = lowered(50 * kRecordBytes, twoThreadsFrom, gapBytes);
      limits.rangePerListingForBits = marked ? 32 : 0;
      expectSameAsTheRule(c, assembleInChild(c, dir, [] {}, limits), dir);
      const int64_t reads = readsMade(dir);
      EXPECT_GT(reads, 0);
      EXPECT_LT(reads, listings / 2);  // runs, not a read at each listing
      expectSameAsTheRule(
          c, assembleInChild(c, dir, [] { failSystemCallForTesting(SystemCall::read, 2, platform::ErrorKind::ioError); },
                             limits),
          dir);
    }
  }
}

// Up to fewListings records named, each is read by itself where it is
// named; one more and the table is read: the same answer either way.
TEST_F(AssemblyPaths, TheSwitchToSingleReadsGivesTheSameAnswer) {
  AssemblyCase c = randomCase(40, 20'000, 23);
  for (int32_t& m : c.nodeElements) {
    if (m > 0 && m <= 20'000) m = 1 + (m % 7) * 3001;
  }
  writeFile(dir.file("el.unf"), elementFile(c));
  const int64_t listings = std::count_if(c.nodeElements.begin(), c.nodeElements.end(),
                                         [](int32_t m) { return m != 0; });
  ElementTableLimits limits;
  limits.fewListings = listings;
  const int64_t singleReads = expectSameAsTheRule(c, assembleInChild(c, dir, [] {}, limits), dir);
  EXPECT_EQ(readsMade(dir), singleReads);
  limits.fewListings = listings - 1;
  expectSameAsTheRule(c, assembleInChild(c, dir, [] {}, limits), dir);
  EXPECT_LT(readsMade(dir), singleReads / 4);  // the seven records named, each read once
}

// A file cut short after the open, within the lower or the upper half of
// the range read on two threads, ends the run with 39 whichever half meets
// the new end.
TEST_F(AssemblyPaths, AFileCutShortInEitherHalfEndsTheRun) {
  const AssemblyCase c = randomCase(3000, 1501, 29);
  for (int64_t keptRecords : {int64_t{300}, int64_t{1400}}) {
    SCOPED_TRACE(keptRecords);
    writeFile(dir.file("el.unf"), elementFile(c));
    const std::string path = dir.file("el.unf");
    const ChildResult result = assembleInChild(
        c, dir, [&] { ASSERT_TRUE(cutFileHeldByAChannel(path, keptRecords * kRecordBytes)); },
        lowered(16 * kRecordBytes, 1));
    expectReport(result, 39, "error during read, unit 2, file " + path,
                 "the file was cut short while it was being read");
  }
}

}  // namespace
}  // namespace vardo::testing

namespace vardo {
namespace {

// BMAX against the plain loop over the entries, on lengths around the
// running maxima's width and with the largest entry at every place.
TEST(Bmax, TheLargestMagnitudeWhereverItStands) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double largest;
    float expected;
  } cases[] = {
      {-2.5, 2.5f},
      {1e300, std::numeric_limits<float>::infinity()},  // beyond real32: infinite
      {-inf, std::numeric_limits<float>::infinity()},
      {16777217.0, 16777216.0f},                        // rounded to real32 first
  };
  for (const auto& c : cases) {
    for (int64_t size : {1, 7, 8, 9, 16, 17, 31}) {
      for (int64_t at = 0; at < size; ++at) {
        SCOPED_TRACE(::testing::Message() << c.largest << " at " << at << " of " << size);
        Table<double> rhs;
        createTable(rhs, size, 1);
        for (int64_t j = 0; j < size; ++j) rhs.data[j] = j % 3 == 0 ? nan : (j % 2 ? -1.0 : 0.5) * (j + 1) * 1e-3;
        rhs.data[at] = c.largest;
        EXPECT_EQ(computeBmax(rhs), c.expected);
        releaseTable(rhs);
      }
    }
  }
}

TEST(Bmax, NaNEntriesNeverCountAndNoEntryGivesZero) {
  Table<double> rhs;
  createTable(rhs, 20, 1);
  for (int64_t j = 0; j < 20; ++j) rhs.data[j] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(computeBmax(rhs), 0.0f);
  rhs.data[13] = -0.0;
  EXPECT_FALSE(std::signbit(computeBmax(rhs)));
  releaseTable(rhs);
  Table<double> empty;
  createTable(empty, 0, 1);
  EXPECT_EQ(computeBmax(empty), 0.0f);
}

}  // namespace
}  // namespace vardo

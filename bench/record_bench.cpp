// Element record reads: the time of one readDirectRecordStatus on el.unf of a
// generated case, with the fields of one element record as targets.
//
// Two orders: the grid order in which the assembly names the records (node
// after node, slot after slot, from the case's nei.unf), and uniformly random
// record numbers over the whole file. The case directory comes from the
// environment variable VARDO_BENCH_CASE (bench/run.sh record sets it).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/case_info.h"
#include "datafiles/channel.h"

namespace {

constexpr int32_t kElementChannel = 2;

struct BenchCase {
  std::string dir;
  int64_t nodes = 0;
  int32_t dof = 0;
  int32_t slots = 0;
  int64_t elements = 0;
  std::vector<int32_t> gridOrder;    // record numbers as the assembly reads them
  std::vector<int32_t> randomOrder;  // as many, uniformly over 1..elements
  std::string problem;               // why the case cannot be used; empty if it can
};

// The first record of nei.unf, node index fastest, read without the
// program's own channel layer so that the order does not depend on it.
bool readNodeElements(const BenchCase& benchCase, std::vector<int32_t>& table) {
  std::FILE* file = std::fopen((benchCase.dir + "/nei.unf").c_str(), "rb");
  if (!file) return false;
  int32_t length = 0;
  table.resize(static_cast<size_t>(benchCase.nodes * benchCase.slots));
  const bool ok = std::fread(&length, 4, 1, file) == 1 &&
                  static_cast<size_t>(length) >= table.size() * 4 &&
                  std::fread(table.data(), 4, table.size(), file) == table.size();
  std::fclose(file);
  return ok;
}

BenchCase loadCase() {
  BenchCase benchCase;
  const char* dir = std::getenv("VARDO_BENCH_CASE");
  if (!dir || !*dir) {
    benchCase.problem = "set VARDO_BENCH_CASE to a generated case directory (bash bench/run.sh record)";
    return benchCase;
  }
  benchCase.dir = dir;
  auto info = vardo::bench::readCaseInfo(benchCase.dir + "/case.info");
  if (info.empty()) {
    benchCase.problem = "no case.info in " + benchCase.dir;
    return benchCase;
  }
  benchCase.nodes = std::atoll(info["nodes"].c_str());
  benchCase.dof = std::atoi(info["dof"].c_str());
  benchCase.slots = std::atoi(info["slots"].c_str());
  benchCase.elements = std::atoll(info["elements"].c_str());

  std::vector<int32_t> table;
  if (!readNodeElements(benchCase, table)) {
    benchCase.problem = "cannot read nei.unf of " + benchCase.dir;
    return benchCase;
  }
  for (int64_t node = 0; node < benchCase.nodes; ++node)
    for (int32_t slot = 0; slot < benchCase.slots; ++slot) {
      const int32_t element = table[static_cast<size_t>(slot * benchCase.nodes + node)];
      if (element != 0) benchCase.gridOrder.push_back(element);
    }
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<int32_t> anyRecord(1, static_cast<int32_t>(benchCase.elements));
  benchCase.randomOrder.resize(benchCase.gridOrder.size());
  for (int32_t& record : benchCase.randomOrder) record = anyRecord(random);
  if (benchCase.gridOrder.empty()) benchCase.problem = "the case lists no element";
  return benchCase;
}

const BenchCase& theCase() {
  static const BenchCase benchCase = loadCase();
  return benchCase;
}

void readRecords(benchmark::State& state, const std::vector<int32_t>& order) {
  const BenchCase& benchCase = theCase();
  if (!benchCase.problem.empty()) {
    state.SkipWithError(benchCase.problem.c_str());
    return;
  }
  const std::string path = benchCase.dir + "/el.unf";
  vardo::openChannel(kElementChannel, path, "OLD", vardo::Organization::directBinary, 8 * benchCase.dof + 56);

  double direction[3] = {0, 0, 0};
  double values[6] = {0, 0, 0, 0, 0, 0};
  int32_t elementState = 0;
  float extra = 0;
  const vardo::RecordTarget targets[] = {
      {direction, benchCase.dof, 8}, {values, 6, 8}, {&elementState, 1, 4}, {&extra, 1, 4}};

  size_t next = 0;
  int64_t failures = 0;
  for (auto _ : state) {
    const int32_t status = vardo::readDirectRecordStatus(kElementChannel, order[next], targets);
    failures += status != 0;
    benchmark::DoNotOptimize(values[3]);
    if (++next == order.size()) next = 0;
  }
  vardo::closeChannel(kElementChannel);
  state.SetItemsProcessed(state.iterations());
  state.counters["failed_reads"] = static_cast<double>(failures);
  if (failures != 0) state.SkipWithError("some element records could not be read");
}

void BM_ElementRecordGridOrder(benchmark::State& state) { readRecords(state, theCase().gridOrder); }
void BM_ElementRecordRandomOrder(benchmark::State& state) { readRecords(state, theCase().randomOrder); }

BENCHMARK(BM_ElementRecordGridOrder);
BENCHMARK(BM_ElementRecordRandomOrder);

}  // namespace

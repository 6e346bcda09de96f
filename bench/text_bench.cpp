// Speed of the free-form text core: reading a load file of 15-column real32
// fields (MB/s) and writing real32 fields (fields/s).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "bench/case_info.h"
#include "datafiles/channel_numbers.h"
#include "textio/free_form_halves.h"
#include "textio/free_form_reader.h"
#include "textio/free_form_writer.h"

namespace {

using namespace vardo;

// Values like nodal loads: magnitudes over many decades, both signs, a few
// zeros.
std::vector<float> loadValues(size_t count) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> mantissa(1.0f, 10.0f);
  std::uniform_int_distribution<int> exponent(-4, 8);
  std::bernoulli_distribution negative(0.5), zero(0.05);
  std::vector<float> values(count);
  for (float& v : values) {
    v = zero(random) ? 0.0f : mantissa(random) * std::pow(10.0f, static_cast<float>(exponent(random)));
    if (negative(random)) v = -v;
  }
  return values;
}

// The text of a load file: five real32 fields to a line, CR LF line ends.
std::string loadFileText(const std::vector<float>& values) {
  FreeFormWrite write;
  beginFreeFormWrite(write, kConsole);
  for (float v : values) writeValue(write, v);
  return std::string(finishFreeFormLines(write));
}

void freeFormReadOfReal32Fields(benchmark::State& state) {
  const std::vector<float> values = loadValues(1 << 20);
  const std::string text = loadFileText(values);
  std::vector<float> read(values.size());
  for (auto _ : state) {
    TokenScanner scanner;
    startScan(scanner, text);
    for (float& v : read) {
      if (takeValue(scanner, v) != ReadStatus::ok) state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(read.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(freeFormReadOfReal32Fields)->Unit(benchmark::kMillisecond);

// The same text as one read of reals in bulk: argument 0 on one thread,
// 1 with the second half on a thread of its own.
void bulkReadOfReal32Fields(benchmark::State& state) {
  const std::vector<float> values = loadValues(1 << 20);
  const std::string text = loadFileText(values);
  std::vector<float> read(values.size());
  const int64_t twoHalvesFrom = state.range(0) == 0 ? INT64_MAX : 1;
  for (auto _ : state) {
    TokenScanner scanner;
    startScan(scanner, text);
    int64_t taken = 0;
    if (takeReal32Values(scanner, read.data(), static_cast<int64_t>(read.size()), taken, twoHalvesFrom) !=
        ReadStatus::ok) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(read.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(bulkReadOfReal32Fields)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load-step file of a generated case (VARDO_BENCH_CASE, as the record
// benchmark takes it), read as the run reads it: the four header integers,
// then the loads in bulk. Argument as above; 2: value by value, as a read
// of any other statement.
void bulkReadOfCaseLoads(benchmark::State& state) {
  const char* dir = std::getenv("VARDO_BENCH_CASE");
  std::ifstream file(std::string(dir ? dir : "") + "/7.unf", std::ios::binary);
  if (!file) {
    state.SkipWithError("set VARDO_BENCH_CASE to a generated case directory");
    return;
  }
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string text = whole.str();
  // nodes x dof loads, from the case's description of itself.
  auto info = vardo::bench::readCaseInfo(std::string(dir) + "/case.info");
  const int64_t nodes = std::atoll(info["nodes"].c_str());
  const int64_t dof = std::atoll(info["dof"].c_str());
  const int64_t twoHalvesFrom = state.range(0) == 0 ? INT64_MAX : 1;
  std::vector<float> loads(static_cast<size_t>(std::max<int64_t>(nodes * dof, 1)));
  for (auto _ : state) {
    TokenScanner scanner;
    startScan(scanner, text);
    int32_t header[4];
    for (int32_t& h : header) takeValue(scanner, h);
    int64_t taken = 0;
    ReadStatus status = ReadStatus::ok;
    if (state.range(0) == 2) {
      for (float& load : loads) status = status == ReadStatus::ok ? takeValue(scanner, load) : status;
    } else {
      status = takeReal32Values(scanner, loads.data(), static_cast<int64_t>(loads.size()), taken, twoHalvesFrom);
    }
    if (status != ReadStatus::ok) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(loads.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(bulkReadOfCaseLoads)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void real32FieldWriter(benchmark::State& state) {
  const std::vector<float> values = loadValues(1 << 16);
  char field[kReal32FieldWidth];
  for (auto _ : state) {
    for (float v : values) {
      formatReal32Field(v, field);
      benchmark::DoNotOptimize(field);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(values.size()));
}
BENCHMARK(real32FieldWriter);

// The whole write statement: fields placed on lines of 80 columns.
void freeFormWriteOfReal32Values(benchmark::State& state) {
  const std::vector<float> values = loadValues(1 << 16);
  FreeFormWrite write;
  for (auto _ : state) {
    beginFreeFormWrite(write, kConsole);
    for (float v : values) writeValue(write, v);
    benchmark::DoNotOptimize(finishFreeFormLines(write).data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(values.size()));
}
BENCHMARK(freeFormWriteOfReal32Values);

}  // namespace

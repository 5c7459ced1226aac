// The simulated tuner: the exhaustive search over every setting (bypass and
// 2 x 512 x 512) for a set of 20 antenna loads across the HF bands, one
// search on its own, and the single SWR evaluation the board simulator makes
// on every status poll. HFAMP_BENCH_SHORT=1 searches only the first 4 loads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "antenna.h"
#include "tune_search.h"
#include "tuner/tune_value.h"
#include "tuner_model.h"

namespace {

struct Load {
  double hz;
  sim::Impedance z;
};

std::vector<Load> benchLoads() {
  sim::AntennaPtr dip = sim::dipole(14.2e6), vert = sim::shortVertical(), wire = sim::randomWire();
  std::vector<Load> loads;
  for (double f : {7.1e6, 14.2e6, 21.2e6, 28.4e6, 50.1e6}) loads.push_back({f, dip->impedance(f)});
  for (double f : {3.6e6, 7.1e6, 14.2e6, 28.4e6}) loads.push_back({f, vert->impedance(f)});
  for (double f : {1.85e6, 3.6e6, 5.4e6, 10.1e6, 18.1e6, 24.9e6, 50.1e6})
    loads.push_back({f, wire->impedance(f)});
  loads.push_back({1.85e6, {5.0, 0.0}});
  loads.push_back({14.2e6, {2000.0, 0.0}});
  loads.push_back({21.2e6, {20.0, -150.0}});
  loads.push_back({3.6e6, {300.0, 400.0}});
  const char* shortRun = std::getenv("HFAMP_BENCH_SHORT");
  if (shortRun && shortRun[0] == '1') loads.resize(4);
  return loads;
}

void BM_ExhaustiveSearchAllLoads(benchmark::State& state) {
  sim::TunerNetwork network;
  std::vector<Load> loads = benchLoads();
  double worst = 0.0;
  for (auto _ : state) {
    for (const Load& l : loads) {
      sim::BestMatch best = sim::findBestMatch(network, l.hz, l.z);
      benchmark::DoNotOptimize(best.tuneValue);
      worst = std::max(worst, best.match.swr);
    }
  }
  state.counters["loads"] = static_cast<double>(loads.size());
  // items_per_second: loads searched per second of CPU time.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(loads.size()));
  state.counters["worst_best_swr"] = worst;
}
BENCHMARK(BM_ExhaustiveSearchAllLoads)->Unit(benchmark::kMillisecond);

void BM_ExhaustiveSearchOneLoad(benchmark::State& state) {
  sim::TunerNetwork network;
  sim::Impedance z = sim::dipole(14.2e6)->impedance(7.1e6);
  for (auto _ : state) benchmark::DoNotOptimize(sim::findBestMatch(network, 7.1e6, z).tuneValue);
}
BENCHMARK(BM_ExhaustiveSearchOneLoad)->Unit(benchmark::kMillisecond);

void BM_TunerLoadSwr(benchmark::State& state) {
  sim::TunerLoad load;
  load.setAntenna(sim::randomWire());
  uint32_t word = MakeTuneValue(71, 191, kTuneModeLC);
  for (auto _ : state) benchmark::DoNotOptimize(load.swr(word, 3600000));
}
BENCHMARK(BM_TunerLoadSwr);

}  // namespace

BENCHMARK_MAIN();

// Quality of the controller's tune searches on the simulated tuner: the
// defined search (setup AutoTuneTipo '0') and the match search ('1'), side
// by side.
//
// For a fixed set of antenna loads across the bands and the Smith chart
// (the antennas of the bench, fixed loads, and loads the network cannot
// match), each search (TuneTask, driven by the controller's link code and
// status decoding against the board model, in-process) runs to its end; the
// SWR it leaves the tuner at is compared with the best any setting can reach
// (the exhaustive search over bypass and 2 x 512 x 512 settings). The table
// goes to standard output: per load the optimum, and per search the SWR
// found, the exchanges and the time they take on the amplifier line (bytes
// at 115200 bit/s plus the controller's own pauses; the board's turnaround
// is not counted). The summary checks the match search's goals: within 0.1
// of the optimum on 90 % of the loads the network can match (optimum at most
// 2.0), and a median time on the line at most a quarter of the defined
// search's.
// HFAMP_BENCH_SHORT=1 runs the first 4 loads, HFAMP_BENCH_LOAD=N the load
// of row N (from 0) alone; the benchmarks proper then time one search of
// each kind in CPU time. HFAMP_BENCH_TRACE=1 traces the controller to
// standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "antenna.h"
#include "bench_platform.h"
#include "board/board_model.h"
#include "board/tuner_load_model.h"
#include "core/works.h"
#include "protection/errors.h"
#include "search_driver.h"
#include "stand_in_services.h"
#include "tune_search.h"
#include "tuner/tune_control.h"
#include "tuner/tune_grid.h"
#include "tuner/tune_value.h"
#include "tuner_model.h"

namespace {

struct Load {
  std::string name;
  double hz;
  sim::Impedance z;
};

bool shortRun() {
  const char* s = std::getenv("HFAMP_BENCH_SHORT");
  return s != nullptr && s[0] == '1';
}

std::vector<Load> benchLoads() {
  sim::AntennaPtr dip = sim::dipole(14.2e6), vert = sim::shortVertical(), wire = sim::randomWire();
  std::vector<Load> loads;
  auto add = [&](const char* name, double f, sim::Impedance z) { loads.push_back({name, f, z}); };
  for (double f : {7.1e6, 14.2e6, 21.2e6, 28.4e6, 50.1e6}) add("dipole20", f, dip->impedance(f));
  for (double f : {3.6e6, 7.1e6, 14.2e6, 28.4e6}) add("vertical", f, vert->impedance(f));
  for (double f : {1.85e6, 3.6e6, 5.4e6, 10.1e6, 18.1e6, 24.9e6, 50.1e6})
    add("wire", f, wire->impedance(f));
  add("fixed", 1.85e6, {5.0, 0.0});
  add("fixed", 14.2e6, {2000.0, 0.0});
  add("fixed", 21.2e6, {20.0, -150.0});
  add("fixed", 3.6e6, {300.0, 400.0});
  // Over the Smith chart: low and high resistance, both signs of
  // reactance, on every band.
  sim::AntennaPtr dip40 = sim::dipole(7.1e6);
  for (double f : {1.85e6, 3.6e6, 10.12e6, 18.1e6, 24.9e6}) add("dipole40", f, dip40->impedance(f));
  add("smith", 1.85e6, {12.5, 0.0});
  add("smith", 1.85e6, {150.0, 150.0});
  add("smith", 3.6e6, {1500.0, 900.0});
  add("smith", 3.6e6, {25.0, -200.0});
  add("smith", 5.4e6, {40.0, 120.0});
  add("smith", 7.1e6, {8.0, -30.0});
  add("smith", 7.1e6, {600.0, -400.0});
  add("smith", 10.12e6, {200.0, 0.0});
  add("smith", 10.12e6, {70.0, -20.0});
  add("smith", 14.2e6, {50.0, 200.0});
  add("smith", 14.2e6, {15.0, -60.0});
  add("smith", 18.1e6, {600.0, -800.0});
  add("smith", 21.2e6, {25.0, 50.0});
  add("smith", 24.9e6, {3.0, 10.0});
  add("smith", 24.9e6, {1500.0, 900.0});
  add("smith", 28.4e6, {35.0, -300.0});
  add("smith", 28.4e6, {100.0, 40.0});
  add("smith", 50.1e6, {100.0, -100.0});
  add("smith", 50.1e6, {20.0, 30.0});
  // Beyond the network: nearly a short, nearly an open, nearly pure
  // reactance.
  add("nomatch", 3.6e6, {0.5, 0.0});
  add("nomatch", 50.1e6, {20000.0, 0.0});
  add("nomatch", 1.85e6, {1.0, -2000.0});
  add("nomatch", 28.4e6, {2.0, 3000.0});
  add("nomatch", 1.85e6, {10000.0, -5000.0});
  if (shortRun()) loads.resize(4);
  if (const char* one = std::getenv("HFAMP_BENCH_LOAD")) {
    const size_t i = std::strtoul(one, nullptr, 10);
    if (i < loads.size()) loads = {loads[i]};
  }
  return loads;
}

// The bench platform with a clock that never waits: every pause the
// controller asks for is added up instead.
class PauseCountingPlatform : public sim::BenchPlatform {
 public:
  using BenchPlatform::BenchPlatform;
  void sleepMs(int64_t ms) override { pausedMs += ms; }
  int64_t pausedMs = 0;
};

struct Outcome {
  double swrFound = 0;
  double optimum = 0;
  uint32_t tuneValue = 0;
  bool ended = false;
  int error = -1;  // the tune error the search ended with, -1 none
  sim::LinkRunStats stats;
  double linkSeconds = 0;
};

// One complete search, as the TUNE key starts it, with a 1 W carrier; the
// setup's AutoTuneTipo chooses the search.
Outcome searchOnce(const Load& load, PauseCountingPlatform& platform, char tipo) {
  auto tuner = std::make_shared<sim::TunerLoad>();
  tuner->setAntenna(sim::fixedLoad(load.z));
  sim::BoardModel board;
  board.setLoad(std::make_shared<sim::TunerLoadModel>(tuner));
  board.setDrive(1.0);
  const auto hz = static_cast<uint32_t>(load.hz);
  board.setMeasuredFrequency(hz);

  auto works = std::make_unique<Works>(sim::StandInServices());
  Works& w = *works;
  InitGlobalVar(w);
  w.setup->AutoTuneTipo = tipo;
  w.tuner.AutoTuneMode = 1;
  w.op.ModeWorkIdx = 0;
  w.tuner.AttenuatorTune = 3;  // the factory setting: 5 dB while tuning
  // The detector offsets start-up writes without an offset file, as the
  // simulated board's detectors have them.
  w.cal.KostPWRIN = 150;
  w.cal.KostFORW = 140;
  w.cal.KostREFL = 100;
  w.op.Frequency = static_cast<int32_t>(hz);

  Outcome out;
  platform.pausedMs = 0;
  GoTune(w);
  out.ended = sim::RunLinkInProcess(
      w, board, [&] { return w.tuner.AutoTuneRun == 0; }, 20000, &out.stats);
  out.linkSeconds = out.stats.wireSeconds() + static_cast<double>(platform.pausedMs) / 1000.0;
  for (int code : {kErrTuneTimeout, kErrTuneSwr, kErrTuneMaxSwr, kErrTuneLowPwr})
    if (ExistError(w, code)) out.error = code;
  out.tuneValue = board.state().tuneValue;
  out.swrFound = tuner->swr(out.tuneValue, static_cast<int32_t>(hz));
  return out;
}

std::string endText(const Outcome& o) {
  if (!o.ended) return "did not end";
  return o.error < 0 ? "stored" : "error " + std::to_string(o.error);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// What the summary counts of one search over all loads.
struct Tally {
  int within = 0;  // matchable loads within 0.1 of the optimum
  int tries = 0, exchanges = 0;
  std::vector<double> seconds;
  void add(const Outcome& o, double optimum, bool matchable) {
    if (matchable && o.swrFound <= optimum + 0.1) ++within;
    tries += o.stats.tuneCommands;
    exchanges += o.stats.exchanges;
    seconds.push_back(o.linkSeconds);
  }
};

// The network matches a load when its best setting gives at most this.
constexpr double kMatchable = 2.0;

void printTable(PauseCountingPlatform& platform) {
  std::vector<Load> loads = benchLoads();
  std::printf("%-9s %7s %17s %8s | %-28s | %-28s\n", "", "", "", "", "defined search (tipo 0)",
              "match search (tipo 1)");
  std::printf("%-9s %7s %17s %8s | %7s %5s %6s %7s | %7s %5s %6s %7s\n", "antenna", "MHz",
              "load (ohm)", "optimum", "SWR", "exch", "link s", "end", "SWR", "exch", "link s",
              "end");
  Tally defined, match;
  int matchable = 0;
  for (const Load& l : loads) {
    const double optimum = sim::findBestMatch(sim::TunerNetwork(), l.hz, l.z).match.swr;
    Outcome d = searchOnce(l, platform, '0');
    Outcome m = searchOnce(l, platform, '1');
    const bool canMatch = optimum <= kMatchable;
    matchable += canMatch ? 1 : 0;
    defined.add(d, optimum, canMatch);
    match.add(m, optimum, canMatch);
    char z[32];
    std::snprintf(z, sizeof z, "%.1f%+.1fj", l.z.real(), l.z.imag());
    std::printf("%-9s %7.3f %17s %8.3f | %7.3f %5d %6.2f %7s | %7.3f %5d %6.2f %7s%s\n",
                l.name.c_str(), l.hz / 1e6, z, optimum, d.swrFound, d.stats.exchanges,
                d.linkSeconds, endText(d).c_str(), m.swrFound, m.stats.exchanges, m.linkSeconds,
                endText(m).c_str(), canMatch ? "" : "  (no match)");
  }
  const double dMedian = median(defined.seconds), mMedian = median(match.seconds);
  std::printf(
      "loads %zu, matchable (optimum <= %.1f) %d\n"
      "defined search: %d of %d within 0.1 of the optimum; %d tries, %d exchanges; median %.2f s "
      "on the line\n"
      "match search:   %d of %d within 0.1 of the optimum; %d tries, %d exchanges; median %.2f s "
      "on the line\n"
      "goals: within 0.1 on >= 90%% of matchable loads: %s (%.0f%%); median time <= a quarter of "
      "the defined search's: %s (%.0f%%)\n\n",
      loads.size(), kMatchable, matchable, defined.within, matchable, defined.tries,
      defined.exchanges, dMedian, match.within, matchable, match.tries, match.exchanges, mMedian,
      match.within * 10 >= matchable * 9 ? "met" : "NOT met",
      matchable > 0 ? 100.0 * match.within / matchable : 0.0,
      mMedian * 4 <= dMedian ? "met" : "NOT met", dMedian > 0 ? 100.0 * mMedian / dMedian : 0.0);
  std::fflush(stdout);
}

PauseCountingPlatform* gPlatform = nullptr;

// One search of each kind on the second load, in CPU time.
void BM_Search(benchmark::State& state, char tipo) {
  Load load = benchLoads()[1];
  for (auto _ : state) {
    Outcome o = searchOnce(load, *gPlatform, tipo);
    benchmark::DoNotOptimize(o.tuneValue);
  }
}
BENCHMARK_CAPTURE(BM_Search, defined, '0')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, match, '1')->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("hfamp-tune-bench-" + std::to_string(getpid()));
  sim::PrepareRoot(root.string());
  {
    PauseCountingPlatform platform(root.string());
    platform.setQuiet(std::getenv("HFAMP_BENCH_TRACE") == nullptr);
    platform.setTraceToStderr(std::getenv("HFAMP_BENCH_TRACE") != nullptr);
    plat::install(&platform);
    gPlatform = &platform;
    printTable(platform);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    plat::install(nullptr);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}

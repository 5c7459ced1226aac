// Quality of the controller's complete tune search on the simulated tuner.
//
// For a fixed set of antenna loads across the bands, the controller's own
// search (TuneTask, driven by its link code and status decoding against the
// board model, in-process) runs to its end; the SWR it leaves the tuner at is
// compared with the best any setting can reach (the exhaustive search over
// bypass and 2 x 512 x 512 settings). The table goes to standard output:
// per load the SWR found, the optimum, the tune values tried, the exchanges
// and the time they take on the amplifier line (bytes at 115200 bit/s plus
// the controller's own pauses; the board's turnaround is not counted).
// HFAMP_BENCH_SHORT=1 runs the first 4 loads; the benchmark proper then
// times one search in CPU time. HFAMP_BENCH_TRACE=1 traces the controller to
// standard error.
#include <benchmark/benchmark.h>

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
  if (shortRun()) loads.resize(4);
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

// One complete search, as the TUNE key starts it, with a 1 W carrier.
Outcome searchOnce(const Load& load, PauseCountingPlatform& platform, bool withOptimum) {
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
  if (withOptimum) out.optimum = sim::findBestMatch(tuner->network(), load.hz, load.z).match.swr;
  return out;
}

std::string settingText(uint32_t v) {
  const char* mode = "byp";
  switch (DecodeModoFromTuneval(v)) {
    case kTuneModeCL:
      mode = "CL";
      break;
    case kTuneModeLC:
      mode = "LC";
      break;
    default:
      break;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s L%3d C%3d", mode, DecodeInduttanzaFromTuneval(v),
                DecodeCapacitaFromTuneval(v));
  return buf;
}

void printTable(PauseCountingPlatform& platform) {
  std::vector<Load> loads = benchLoads();
  std::printf("%-9s %10s %18s %9s %9s %-14s %6s %6s %8s  %s\n", "antenna", "MHz", "load (ohm)",
              "SWR found", "optimum", "setting", "tries", "exch", "link s", "end");
  double totalSeconds = 0;
  int totalTries = 0, totalExchanges = 0, within = 0;
  double worstExcess = 0;
  for (const Load& l : loads) {
    Outcome o = searchOnce(l, platform, true);
    char z[32];
    std::snprintf(z, sizeof z, "%.1f%+.1fj", l.z.real(), l.z.imag());
    std::string end = !o.ended      ? "did not end"
                      : o.error < 0 ? "stored"
                                    : "error " + std::to_string(o.error);
    std::printf("%-9s %10.3f %18s %9.3f %9.3f %-14s %6d %6d %8.2f  %s\n", l.name.c_str(),
                l.hz / 1e6, z, o.swrFound, o.optimum, settingText(o.tuneValue).c_str(),
                o.stats.tuneCommands, o.stats.exchanges, o.linkSeconds, end.c_str());
    totalSeconds += o.linkSeconds;
    totalTries += o.stats.tuneCommands;
    totalExchanges += o.stats.exchanges;
    if (o.swrFound <= o.optimum * 1.1 || o.swrFound <= 1.2) ++within;
    worstExcess = std::max(worstExcess, o.swrFound - o.optimum);
  }
  std::printf(
      "loads %zu: %d within 10%% of the optimum or at most 1.2; worst excess %.3f; tries %d; "
      "exchanges %d; link time %.1f s (%.1f s a search)\n\n",
      loads.size(), within, worstExcess, totalTries, totalExchanges, totalSeconds,
      totalSeconds / static_cast<double>(loads.size()));
  std::fflush(stdout);
}

PauseCountingPlatform* gPlatform = nullptr;

void BM_CompleteSearch(benchmark::State& state) {
  Load load = benchLoads()[1];
  for (auto _ : state) {
    Outcome o = searchOnce(load, *gPlatform, false);
    benchmark::DoNotOptimize(o.tuneValue);
  }
}
BENCHMARK(BM_CompleteSearch)->Unit(benchmark::kMillisecond);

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

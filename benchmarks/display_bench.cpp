// One typical frame of the display loop: the background copied into the
// working buffer, 40 strings of 10 characters in the fonts of the screens
// (slots 1, 6 and 8), the frame presented. With and without the glyph cache.
// Then whole cycles of the display loop on the main screen and on the
// spectrum view, against the floor of two full-frame copies.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include <cmath>

#include "bench_framebuffer.h"
#include "bench_platform.h"
#include "core/works.h"
#include "display/font_table.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "platform/framebuffer_device.h"
#include "stand_in_services.h"
#include "ui/display_loop.h"
#include "ui/scope_view.h"
#include "ui/screen_table.h"

namespace {

namespace fs = std::filesystem;

struct Screen {
  std::string root;
  std::unique_ptr<sim::BenchPlatform> platform;
  sim::BenchFrameBuffer device;
  FrameBuffer* fb = nullptr;

  Screen() {
    std::string tmpl = (fs::temp_directory_path() / "hfamp-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data()) != nullptr ? tmpl : "/tmp";
    sim::PrepareRoot(root);
    platform = std::make_unique<sim::BenchPlatform>(root);
    platform->setTraceToStderr(false);
    plat::install(platform.get());
    const std::pair<const char*, const char*> fontFiles[] = {
        {kDejaVuSans, kDejaVuSans},
        {kDejaVuSansBold, kDejaVuSansBold},
        {kDejaVuSansOblique, kDejaVuSansOblique},
        {"/usr/share/fonts/truetype/paratype/PTS55F.ttf", kPtSans},
        {"/usr/share/fonts/truetype/paratype/PTS75F.ttf", kPtSansBold}};
    for (const auto& [from, name] : fontFiles) {
      fs::path to = root + name;
      std::error_code ec;
      fs::create_directories(to.parent_path(), ec);
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    }
    LoadFontTable();
    // The loop loads its pictures from the working directory.
    if (chdir(HFAMP_ARTWORK_DIR) != 0) std::perror(HFAMP_ARTWORK_DIR);
    plat::installFrameBufferDevice(&device);
    fb = fbInit();
    for (uint32_t i = 0; i < fb->memSize; ++i) fb->back[i] = uint8_t(i * 7);
  }
  ~Screen() {
    fbRelease(fb);
    plat::installFrameBufferDevice(nullptr);
    plat::install(nullptr);
    fs::remove_all(root);
  }
};

Screen& screen() {
  static Screen s;
  return s;
}

void drawFrame(FrameBuffer* fb) {
  static const int slots[] = {1, 6, 8};
  char text[16];
  fbSetBack(fb);
  for (int i = 0; i < 40; ++i) {
    std::snprintf(text, sizeof text, "FWD %05.1fW", 12.5 + i);  // 10 characters
    putString(slots[i % 3], 10 + (i % 4) * 190, 40 + (i / 4) * 36, text, 250, 150, 0, fb);
  }
  fbRealize(fb);
}

void BM_TypicalFrame(benchmark::State& state) {
  Screen& s = screen();
  SetGlyphCache(state.range(0) != 0);
  for (auto _ : state) {
    drawFrame(s.fb);
    benchmark::DoNotOptimize(s.fb->screen[0]);
  }
  SetGlyphCache(true);
  state.SetLabel(state.range(0) != 0 ? "glyph cache" : "rendered afresh");
}
BENCHMARK(BM_TypicalFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The two full-frame copies alone: the floor of any frame.
void BM_FrameCopies(benchmark::State& state) {
  Screen& s = screen();
  for (auto _ : state) {
    fbSetBack(s.fb);
    s.fb->shownValid = false;  // a full copy to the screen
    fbRealize(s.fb);
    benchmark::DoNotOptimize(s.fb->screen[0]);
  }
}
BENCHMARK(BM_FrameCopies)->Unit(benchmark::kMicrosecond);

// One whole cycle of the display loop on a record with steady readings:
// background copy, status line, bar and captions, both meters with their
// peak needles, the frequency, the present. `bytes/frame` is what the
// present wrote to the screen on average (the date text changes once a
// second).
struct Loop {
  std::unique_ptr<Works> works = std::make_unique<Works>(sim::StandInServices());
  DisplayLoop loop;
  explicit Loop(int view) {
    Works& w = *works;
    InitGlobalVar(w);
    w.proc.fbCtx = screen().fb;
    InitScreenTable(w);
    InitGrid(w);
    w.ui.ViewType = view;
    w.ui.EnablePwrPeak = 1;
    w.ui.lastActivity = monotonicMs();
    w.sys.lanText.set("192.168.1.20");
    copyText(w.proc.amplifierName, "HFAMP 1");
    w.meas.PwrFwd = 42.5f;
    w.meas.PwrPeak = 51.0f;
    w.meas.PwrRefl = 1.8f;
    w.meas.SWR = 1.45f;
    w.meas.FreqMeasured = 7100000;
    for (int c = 0; c < kSpectrumBins; ++c)
      w.trx.spectrumTrace[c] = -95.0f + 3.0f * std::sin(c * 0.37f);
  }
};

void runCycles(benchmark::State& state, int view) {
  Screen& s = screen();
  Loop l(view);
  DisplayCycle(*l.works, l.loop);
  double bytes = 0;
  for (auto _ : state) {
    DisplayCycle(*l.works, l.loop);
    bytes += s.fb->realizedBytes;
  }
  state.counters["bytes/frame"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  s.fb->shownValid = false;
}

void BM_MainScreenCycle(benchmark::State& state) { runCycles(state, 1); }
BENCHMARK(BM_MainScreenCycle)->Unit(benchmark::kMicrosecond);

void BM_SpectrumCycle(benchmark::State& state) { runCycles(state, 4); }
BENCHMARK(BM_SpectrumCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The short form: a quick pass of each benchmark.
  std::vector<char*> args(argv, argv + argc);
  static char shortRun[] = "--benchmark_min_time=0.01";
  if (std::getenv("HFAMP_BENCH_SHORT") != nullptr) args.insert(args.begin() + 1, shortRun);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

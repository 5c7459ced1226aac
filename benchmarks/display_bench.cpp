// One typical frame of the display loop: the background copied into the
// working buffer, 40 strings of 10 characters in the fonts of the screens
// (slots 1, 6 and 8), the frame presented. With and without the glyph cache.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_framebuffer.h"
#include "bench_platform.h"
#include "display/font_table.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "platform/framebuffer_device.h"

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
    fs::path to = root + kDejaVuSans;
    fs::create_directories(to.parent_path());
    fs::copy_file(kDejaVuSans, to, fs::copy_options::overwrite_existing);
    for (const FontTableRow& row : kFontTable)
      if (row.slot == 1 || row.slot == 6 || row.slot == 8) TTFLoad(row.path, row.size, row.slot);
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
    fbRealize(s.fb);
    benchmark::DoNotOptimize(s.fb->screen[0]);
  }
}
BENCHMARK(BM_FrameCopies)->Unit(benchmark::kMicrosecond);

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

// The USB receiver's spectrum (4096 points) against FFTW on the same input,
// each with the same window before and the same levels after; and the
// receiver's work per transfer, from which its share of a processor while
// streaming follows (192000 samples a second: 46.9 transfers, and at
// Divide 4 11.7 spectra, a second).
//
// Before timing, FFTW's levels are checked against the receiver's bin by
// bin: they may differ by one level at most (truncation at a boundary).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_platform.h"
#include "core/works.h"
#include "links/rix_fft.h"
#include "links/rix_usb.h"
#include "stand_in_services.h"
#include "usb_receiver.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kM = 4096;

// Noise and three carriers, as the receiver hears a band.
const std::vector<float>& input() {
  static const std::vector<float> s = [] {
    std::vector<float> v(2 * kM);
    uint32_t seed = 7;
    for (int n = 0; n < kM; ++n) {
      std::complex<double> x = std::polar(0.1, 2 * kPi * 300.5 * n / kM) +
                               std::polar(0.001, -2 * kPi * 1200.0 * n / kM) +
                               std::polar(0.00003, 2 * kPi * 37.25 * n / kM);
      seed = seed * 1664525u + 1013904223u;
      x += std::complex<double>(((seed >> 8) / 8388608.0 - 1.0) * 1e-6, 0.0);
      v[2 * n] = static_cast<float>(x.real());
      v[2 * n + 1] = static_cast<float>(x.imag());
    }
    return v;
  }();
  return s;
}

// FFTW with the receiver's window and levels: the centred bytes.
struct Fftw {
  fftw_complex* in = fftw_alloc_complex(kM);
  fftw_complex* out = fftw_alloc_complex(kM);
  fftw_plan plan = fftw_plan_dft_1d(kM, in, out, FFTW_FORWARD, FFTW_MEASURE);
  std::vector<double> window = std::vector<double>(kM, 0.0);
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kM);
  Fftw() {
    for (int i = 1; i < kM; ++i) {
      const double a = 2 * kPi * i / (kM - 1);
      window[i] =
          0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    }
  }
  ~Fftw() {
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
  }
  void run(const float* s) {
    for (int i = 0; i < kM; ++i) {
      in[i][0] = s[2 * i] * window[i];
      in[i][1] = s[2 * i + 1] * window[i];
    }
    fftw_execute(plan);
    for (int i = 0; i < kM; ++i) {
      const double re = out[i][0] / (kM / 2), im = out[i][1] / (kM / 2);
      double db = 20.0 * std::log10(std::sqrt(re * re + im * im));
      int level = !(db > kRixLevelMin) ? kRixLevelMin
                  : db > kRixLevelMax  ? kRixLevelMax
                                       : static_cast<int>(db);
      bytes[(i + kM / 2) % kM] = static_cast<uint8_t>(level - kRixLevelMin);
    }
  }
};

void checkAgreement() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  RixFft f;
  Fftw w;
  rixSpectrum(f, true, input().data(), 2 * kM);
  w.run(input().data());
  int worst = 0;
  for (int i = 0; i < kM; ++i) worst = std::max(worst, std::abs(int(f.fftout[i]) - w.bytes[i]));
  std::fprintf(stderr, "FFTW against the receiver's transform: largest difference %d level(s)\n",
               worst);
  if (worst > 1) std::abort();
}

void BM_FftCalc4096(benchmark::State& state) {
  checkAgreement();
  RixFft f;
  for (auto _ : state) {
    rixSpectrum(f, true, input().data(), 2 * kM);
    benchmark::DoNotOptimize(f.fftoutdec[0]);
  }
}
BENCHMARK(BM_FftCalc4096);

void BM_Fftw4096(benchmark::State& state) {
  checkAgreement();
  Fftw w;
  for (auto _ : state) {
    w.run(input().data());
    benchmark::DoNotOptimize(w.bytes[0]);
  }
}
BENCHMARK(BM_Fftw4096);

// One completed transfer through cb_in: the samples scaled, and with
// `spectrum` set, the narrow spectrum made (Divide 1) and handed on.
void completedTransfer(benchmark::State& state, bool spectrum) {
  // Takes the resubmissions.
  struct TakingBus : sim::UsbReceiver {
    int submitTransfer(plat::UsbTransfer*) override { return plat::kUsbSuccess; }
  };
  static TakingBus bus;
  static sim::BenchPlatform* platform = [] {
    char root[] = "/tmp/hfamp-rix-bench-XXXXXX";
    auto* p = new sim::BenchPlatform(mkdtemp(root));
    p->setQuiet(true);
    return p;
  }();
  plat::install(platform);
  plat::installUsbBus(&bus);
  static Works* works = [] {
    auto* w = new Works(sim::StandInServices());
    InitGlobalVar(*w);
    return w;
  }();
  Works& w = *works;
  w.setup->EnableFFTlevel = '1';
  w.setup->Enable1600 = '0';
  w.remote.wsConnected = 1;
  w.ui.Divide = spectrum ? 1 : 1000000;
  RixUsb& u = rixUsb();
  ResetRixUsb(u);
  u.divide = spectrum ? 1 : 1000000;
  std::vector<uint8_t> buffer(kRixTransferBytes);
  for (int i = 0; i < kM * 2; ++i) {
    int32_t v = static_cast<int32_t>(input()[i] * 2.0e9f);
    std::memcpy(&buffer[4 * i], &v, 4);
  }
  std::vector<float> samples(kRixTransferValues);
  RixTransferContext c{&w, &w.ui.Divide, samples.data(), kRixTransferValues};
  plat::UsbTransfer t;
  plat::fillBulkTransfer(&t, nullptr, kRixEndpoint, buffer.data(), kRixTransferBytes, cb_in, &c,
                         kRixTransferTimeoutMs);
  for (auto _ : state) {
    t.status = plat::kUsbTransferCompleted;
    t.actualLength = kRixTransferBytes;
    u.inFlight = 1;
    cb_in(&t);
    benchmark::DoNotOptimize(samples[0]);
  }
  plat::installUsbBus(nullptr);
  plat::install(nullptr);
}

void BM_TransferScaled(benchmark::State& state) { completedTransfer(state, false); }
BENCHMARK(BM_TransferScaled);
void BM_TransferWithSpectrum(benchmark::State& state) { completedTransfer(state, true); }
BENCHMARK(BM_TransferWithSpectrum);

// The RIXRead thread streaming from the simulated receiver for two seconds
// at Divide 4 with a client: the thread's processor time as a share of one
// processor. The simulated receiver makes its samples on that same thread
// (inside the event handling), so this is an upper bound of the receiver's
// own share; the two benchmarks above give that share alone.
void BM_StreamingThreadDivide4(benchmark::State& state) {
  static sim::BenchPlatform* platform = [] {
    char root[] = "/tmp/hfamp-rix-bench-XXXXXX";
    auto* p = new sim::BenchPlatform(mkdtemp(root));
    p->setQuiet(true);
    return p;
  }();
  plat::install(platform);
  sim::UsbReceiver rx;
  plat::installUsbBus(&rx);
  Works* w = new Works(sim::StandInServices());
  InitGlobalVar(*w);
  w->setup->EnableFFT = '1';
  w->setup->EnableFFTlevel = '1';
  w->setup->Enable1600 = '0';
  w->ui.Divide = 4;
  w->remote.wsConnected = 1;
  for (auto _ : state) {
    clockid_t cpu;
    std::atomic<bool> started{false};
    std::thread t([&] {
      pthread_getcpuclockid(pthread_self(), &cpu);
      started = true;
      RIXRead(*w);
    });
    while (!started) std::this_thread::yield();
    timespec a{}, b{};
    clock_gettime(cpu, &a);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    clock_gettime(cpu, &b);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double used = (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
    w->setup->EnableFFT = '0';
    t.join();
    w->setup->EnableFFT = '1';
    state.SetIterationTime(wall);
    state.counters["cpu_percent"] = 100.0 * used / wall;
    state.counters["spectra_per_s"] = static_cast<double>(rixUsb().spectra.load()) / wall;
  }
  delete w;
  plat::installUsbBus(nullptr);
  plat::install(nullptr);
}
BENCHMARK(BM_StreamingThreadDivide4)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The remote server on the loopback with a client logged in, while the
// status frame streams at the display loop's pace (every 40 ms) and the
// wide spectrum (1706 bytes, four frames) every 20 ms: the heartbeat's
// round trip (client "HB" to its echo), median and 99th percentile, and the
// CPU the server thread takes meanwhile.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_platform.h"
#include "core/works.h"
#include "remote/senders.h"
#include "remote/wsocket.h"
#include "stand_in_services.h"
#include "support/remote_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPass = "bench-pass";

// The server with a logged-in client and the two streams running.
struct Session {
  std::unique_ptr<sim::BenchPlatform> platform;
  std::unique_ptr<Works> works;
  std::thread server;
  std::thread streams;
  std::atomic<bool> streaming{true};
  testing_support::RemoteClient client;
  bool ready = false;

  Session() {
    std::string tmpl = (fs::temp_directory_path() / "hfamp-bench-XXXXXX").string();
    const std::string root = mkdtemp(tmpl.data()) != nullptr ? tmpl : "/tmp";
    sim::PrepareRoot(root);
    platform = std::make_unique<sim::BenchPlatform>(root);
    platform->setTraceToStderr(false);
    plat::install(platform.get());
    works = std::make_unique<Works>(sim::StandInServices());
    Works& w = *works;
    InitGlobalVar(w);
    w.remote.TcpPort = 0;
    copyText(w.remote.Passphrase, kPass);
    server = std::thread([&w] { Wsocket(w); });
    for (int i = 0; i < 500 && w.remote.listenPort == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!client.connect(w.remote.listenPort) || !client.handshake() || !client.sendText(kPass))
      return;
    for (int i = 0; i < 500 && w.remote.wsConnected == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ready = w.remote.wsConnected == 1;
    streams = std::thread([this] {
      Works& sw = *works;
      const std::string status(58, 'S');
      const std::string spectrum(1706, 'X');
      for (int tick = 0; streaming; ++tick) {
        if (tick % 2 == 0) sendWebSockStatusFrame(sw, status.data(), 58);
        sendWebSockSerSpectrFrame(sw, reinterpret_cast<const uint8_t*>(spectrum.data()), 1706);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~Session() {
    streaming = false;
    if (streams.joinable()) streams.join();
    client.close();
    works->proc.running = 0;
    server.join();
    plat::install(nullptr);
  }
  // CPU time of the server thread so far, in seconds.
  double serverCpu() {
    clockid_t id;
    if (pthread_getcpuclockid(server.native_handle(), &id) != 0) return 0;
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  // One heartbeat there and back, in microseconds; -1 when it got lost.
  double roundTrip() {
    testing_support::RemoteClient::Frame f;
    const auto sent = Clock::now();
    if (!client.sendBinary("HB", "probe123") || !client.readFrame("HB", f, 5000)) return -1;
    return std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_HeartbeatRoundTripWhileStreaming(benchmark::State& state) {
  Session s;
  if (!s.ready) {
    state.SkipWithError("the client did not log in");
    return;
  }
  std::vector<double> us;
  const double cpu0 = s.serverCpu();
  const auto wall0 = Clock::now();
  for (auto _ : state) {
    const double t = s.roundTrip();
    if (t < 0) {
      state.SkipWithError("a heartbeat got no echo");
      return;
    }
    us.push_back(t);
    state.SetIterationTime(t * 1e-6);
    // The client's pace: a few heartbeats a second would do; here one every
    // 2 ms, so that the streams run between them.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  state.counters["median_us"] = percentile(us, 0.5);
  state.counters["p99_us"] = percentile(us, 0.99);
  state.counters["server_cpu_pct"] = 100.0 * (s.serverCpu() - cpu0) / wall;
  state.counters["frames_dropped"] = s.works->remote.framesDropped.load();
}
BENCHMARK(BM_HeartbeatRoundTripWhileStreaming)
    ->UseManualTime()
    ->Iterations(getenv("HFAMP_BENCH_SHORT") != nullptr ? 200 : 2000);

// The server thread's CPU with a client logged in that sends a heartbeat
// every 250 ms, as an operator's program keeping its connection does,
// while the streams run.
void BM_ServerCpuLoggedIn(benchmark::State& state) {
  Session s;
  if (!s.ready) {
    state.SkipWithError("the client did not log in");
    return;
  }
  const int seconds = getenv("HFAMP_BENCH_SHORT") != nullptr ? 1 : 5;
  double pct = 0;
  for (auto _ : state) {
    const double cpu0 = s.serverCpu();
    const auto wall0 = Clock::now();
    while (Clock::now() - wall0 < std::chrono::seconds(seconds)) {
      if (s.roundTrip() < 0) {
        state.SkipWithError("a heartbeat got no echo");
        return;
      }
      // Drain the streams until the next heartbeat is due.
      const auto next = Clock::now() + std::chrono::milliseconds(250);
      testing_support::RemoteClient::Frame f;
      while (Clock::now() < next) s.client.readFrame(f, 50);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    pct = 100.0 * (s.serverCpu() - cpu0) / wall;
  }
  state.counters["server_cpu_pct"] = pct;
}
BENCHMARK(BM_ServerCpuLoggedIn)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

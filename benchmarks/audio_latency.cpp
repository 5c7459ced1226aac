// Remote audio latency on the bench, measured end to end (not a test: the
// figures go to the README's table).
//   - Microphone: the client sends a 440 Hz tone in 5 ms chunks at the
//     audio's own pace with a click (1 ms at 30000) once a second; the time
//     from sending the click to its appearance in the sound card's playback
//     recording, which the card writes as it plays. Also the longest gap
//     (samples at 0) within the tone and the under-runs.
//   - Transceiver: the card's source is silence; the desk asks for a click;
//     the time until the client receives the "SO" frame that carries it.
//   - The processor time of the audio threads and the server thread per
//     second, from /proc, with audio flowing both ways.
//   audio_latency [BUFFERING...]   (slots of 5 ms; default 100 40 20 10 6 4 2)
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_signal.h"
#include "support/desk_client.h"
#include "support/remote_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;
using testing_support::RemoteClient;
namespace ts = testing_support;

constexpr const char* kPass = "latency-pass";
constexpr int kClicks = 6;

std::string configFrame(int buffering) {
  std::string d(2, '\0');
  for (int v : {0, 0, 5000, 5000, buffering}) d += RemoteClient::big32(static_cast<uint32_t>(v));
  return d;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string median(std::vector<double> v) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  char b[64];
  std::snprintf(b, sizeof b, "%.1f (%.1f-%.1f)", v[v.size() / 2], v.front(), v.back());
  return b;
}

// CPU seconds of the bench's threads by name.
std::map<std::string, double> threadCpu(pid_t pid) {
  std::map<std::string, double> out;
  const long tick = sysconf(_SC_CLK_TCK);
  std::error_code err;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", err)) {
    std::ifstream comm(entry.path() / "comm"), stat(entry.path() / "stat");
    std::string name, s;
    std::getline(comm, name);
    std::getline(stat, s);
    const size_t close = s.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) stime = std::stod(field);
    }
    out[name] += (utime + stime) / static_cast<double>(tick);
  }
  return out;
}

struct Run {
  std::vector<double> latencies;
  size_t longestGap = 0;
  int underruns = 0;
};

// The microphone's path at `buffering`.
Run microphone(ts::DeskBench& desk, int port, int buffering) {
  Run run;
  RemoteClient c;
  if (!c.connect(port) || !c.handshake() || !c.sendText(kPass) ||
      !c.sendBinary("CF", configFrame(buffering)))
    return run;
  RemoteClient::Frame f;
  c.readFrame("CF", f);
  const int underruns0 = desk.state()["audio"]["underruns"];
  const std::string path = desk.root().path("/sound/playback.raw");
  struct stat st {};
  stat(path.c_str(), &st);
  const auto from = static_cast<size_t>(st.st_size);

  std::atomic<bool> sending{true};
  std::vector<Clock::time_point> clicksSent;
  std::thread reader([&] {
    // Whatever the server sends is read and left.
    while (sending) c.readFrame(f, 5);
  });
  std::vector<Clock::time_point> clicksHeard;
  std::vector<int16_t> heard;
  std::thread watcher([&] {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::string bytes;
    bool high = false;
    const auto end =
        Clock::now() + std::chrono::seconds(kClicks + 3) + std::chrono::milliseconds(5 * buffering);
    while (Clock::now() < end) {
      char buf[8192];
      in.read(buf, sizeof buf);
      const auto got = in.gcount();
      in.clear();
      if (got <= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        continue;
      }
      bytes.append(buf, static_cast<size_t>(got));
      const size_t whole = bytes.size() / 4 * 4;
      const auto s = ts::channel(ts::samplesOf(bytes.substr(0, whole)), 0);
      bytes.erase(0, whole);
      for (int16_t v : s) {
        const bool now = v > 20000;
        if (now && !high) clicksHeard.push_back(Clock::now());
        high = now;
        heard.push_back(v);
      }
    }
  });
  auto next = Clock::now();
  const int chunks = (kClicks + 1) * 200 + buffering;
  for (int i = 0; i < chunks; ++i) {
    std::string chunk = ts::toneBytes(440, 3000, 240L * i, 240);
    if (i >= buffering && (i - buffering) % 200 == 100) {
      for (int k = 0; k < 96; ++k) chunk[2 * k] = 0x30, chunk[2 * k + 1] = 0x75;  // 30000
      clicksSent.push_back(Clock::now());
    }
    c.sendBinary16("SO", chunk);
    if (i % 20 == 0) c.sendBinary("HB", "beat0000");
    next += std::chrono::milliseconds(5);
    std::this_thread::sleep_until(next);
  }
  watcher.join();
  sending = false;
  reader.join();
  for (size_t k = 0; k < clicksSent.size() && k < clicksHeard.size(); ++k)
    run.latencies.push_back(ms(clicksHeard[k] - clicksSent[k]));
  // Gaps within the tone: from its first sample to its last.
  const long first = ts::firstAbove(heard, 100);
  long last = static_cast<long>(heard.size()) - 1;
  while (last > first && std::abs(heard[static_cast<size_t>(last)]) <= 100) --last;
  if (first >= 0)
    run.longestGap =
        ts::longestQuiet(std::vector<int16_t>(heard.begin() + first, heard.begin() + last));
  run.underruns = desk.state()["audio"]["underruns"].get<int>() - underruns0;
  c.close();
  // The playback thread closes and opens its device for the next client.
  desk.awaitState([](const json& j) {
    return j["remote"]["logged_in"] == false && j["audio"]["playback_ready"] == true;
  });
  return run;
}

// The transceiver's path: desk click to the client.
std::vector<double> transceiver(ts::DeskBench& desk, int port) {
  std::vector<double> out;
  RemoteClient c;
  if (!c.connect(port) || !c.handshake() || !c.sendText(kPass) ||
      !c.sendBinary("CF", configFrame(100)))
    return out;
  desk.post("/api/sound", R"({"source": "silence"})");
  RemoteClient::Frame f;
  const auto settle = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < settle) c.readFrame(f, 10);
  for (int i = 0; i < 10; ++i) {
    const auto t0 = Clock::now();
    desk.post("/api/sound", R"({"click": true})");
    bool seen = false;
    while (!seen && c.readFrame("SO", f, 2000)) seen = ts::peak(ts::samplesOf(f.data)) > 20000;
    if (seen) out.push_back(ms(Clock::now() - t0));
    c.sendBinary("HB", "beat0000");
    const auto pause = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < pause) c.readFrame(f, 10);
  }
  desk.post("/api/sound", R"({"source": "tone"})");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> bufferings;
  for (int i = 1; i < argc; ++i) bufferings.push_back(std::atoi(argv[i]));
  if (bufferings.empty()) bufferings = {100, 40, 20, 10, 6, 4, 2};
  ts::DeskBench desk;
  desk.root().write("/opt/set/setup.txt", std::string("TcpPort: 0\nPassphrase: ") + kPass +
                                              "\nEnableRead: 1\nEnableWrite: 1\n");
  if (!desk.start({"--rix", "14074000"})) {
    std::fprintf(stderr, "the bench did not start\n%s", desk.log().c_str());
    return 1;
  }
  json s;
  if (!desk.awaitState(
          [](const json& j) {
            return j["remote"]["port"] != 0 && j["audio"]["playback_ready"] == true &&
                   j["audio"]["card"]["capture_open"] == true;
          },
          std::chrono::seconds(60), &s)) {
    std::fprintf(stderr, "no remote audio on the bench: %s\n", s.dump().c_str());
    return 1;
  }
  const int port = s["remote"]["port"];
  std::printf(
      "| buffering (slots of 5 ms) | client click to playback, ms: median (min-max) | "
      "longest gap in the tone, samples | under-runs |\n|---|---|---|---|\n");
  const pid_t pid = desk.bench().pid();
  std::map<std::string, double> cpu0, cpu1;
  Clock::time_point wall0, wall1;
  for (int b : bufferings) {
    if (b == bufferings.front()) {
      cpu0 = threadCpu(pid);
      wall0 = Clock::now();
    }
    const Run r = microphone(desk, port, b);
    if (b == bufferings.front()) {
      cpu1 = threadCpu(pid);
      wall1 = Clock::now();
    }
    std::printf("| %d | %s | %zu | %d |\n", b, median(r.latencies).c_str(), r.longestGap,
                r.underruns);
    std::fflush(stdout);
  }
  std::printf("\ntransceiver click (desk) to the client's \"SO\" frame, ms: %s\n",
              median(transceiver(desk, port)).c_str());
  const double wall = std::chrono::duration<double>(wall1 - wall0).count();
  std::printf("\nCPU per second with audio both ways (buffering %d):", bufferings.front());
  for (const char* name : {"th_leggi", "th_scrivi", "Wsocket"})
    std::printf(" %s %.1f%%", name, 100 * (cpu1[name] - cpu0[name]) / wall);
  std::printf("\n");
  return 0;
}

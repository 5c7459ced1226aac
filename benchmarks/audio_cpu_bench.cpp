// The processor time remote audio takes per second of audio, without the
// waits: capture plus encoding (200 chunks of 240 frames through the "SO"
// sender to a socket, raw and in Opus at 64 kbit/s), and decoding plus
// playback (200 chunks into the ring, raw and from Opus, and the 1000
// periods of 48 frames the playback thread takes out of it). The figure per
// second of audio is the benchmark's time per iteration.
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_platform.h"
#include "core/works.h"
#include "remote/play_ring.h"
#include "remote/senders.h"
#include "stand_in_services.h"
#include "support/audio_signal.h"

namespace {

namespace fs = std::filesystem;
constexpr int kChunk = 240;
constexpr int kChunksPerSecond = 200;

struct Record {
  std::unique_ptr<sim::BenchPlatform> platform;
  std::unique_ptr<Works> works;
  int fds[2] = {-1, -1};
  std::thread drain;
  // Stands in for the playback device: `playbackPcm` points at this member, so the handle is
  // non-null and no sound card is opened.
  char device = 0;

  // Each benchmark builds its own Record, so the encoder, decoder, socket and drain thread live
  // for one benchmark run only.
  Record() {
    std::string tmpl = (fs::temp_directory_path() / "hfamp-audio-XXXXXX").string();
    // If mkdtemp fails, the platform root falls back to /tmp.
    const std::string root = mkdtemp(tmpl.data()) != nullptr ? tmpl : "/tmp";
    sim::PrepareRoot(root);
    platform = std::make_unique<sim::BenchPlatform>(root);
    platform->setTraceToStderr(false);
    plat::install(platform.get());
    works = std::make_unique<Works>(sim::StandInServices());
    InitGlobalVar(*works);
    Works& w = *works;
    int err = 0;
    w.remote.opusEncoder = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &err);
    w.remote.opusDecoder = opus_decoder_create(48000, 2, &err);
    opus_encoder_ctl(w.remote.opusEncoder, OPUS_SET_BITRATE(64000));
    w.remote.captureFrames = kChunk;
    w.remote.playbackFrames = kChunk;
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    w.remote.wsClientFD = fds[0];
    w.remote.wsConnected = 1;
    // Reads and discards everything the sender writes to the other end, so the socket buffer never
    // fills and sends never block; the loop ends when read returns 0 or an error.
    drain = std::thread([fd = fds[1]] {
      char buf[65536];
      while (read(fd, buf, sizeof buf) > 0) {
      }
    });
    w.setup->EnableWrite = '1';
    w.remote.playbackReady = 1;
    w.remote.playbackPcm = reinterpret_cast<_snd_pcm*>(&device);
  }
  ~Record() {
    Works& w = *works;
    w.remote.wsConnected = 0;
    // Shutting down fds[0] first makes the drain thread's read return 0; joining before this would
    // hang on a blocked read.
    shutdown(fds[0], SHUT_RDWR);
    drain.join();
    close(fds[0]);
    close(fds[1]);
    opus_encoder_destroy(w.remote.opusEncoder);
    opus_decoder_destroy(w.remote.opusDecoder);
    plat::install(nullptr);
  }
};

// One second of the transceiver's tone, chunk by chunk.
std::vector<std::string> secondOfTone() {
  std::vector<std::string> chunks;
  for (int i = 0; i < kChunksPerSecond; ++i)
    chunks.push_back(testing_support::toneBytes(1000, 8000, static_cast<long>(i) * kChunk, kChunk));
  return chunks;
}

void BM_CaptureAndEncodePerAudioSecond(benchmark::State& state) {
  Record r;
  // The argument is the encoder bitrate: 0 sends raw PCM, 64000 sends Opus, matching the label
  // below.
  r.works->remote.encBitrate = static_cast<int32_t>(state.range(0));
  const std::vector<std::string> chunks = secondOfTone();
  for (auto _ : state)
    for (const std::string& c : chunks)
      sendWebSockAudioFrame(*r.works, reinterpret_cast<const uint8_t*>(c.data()), kChunk);
  state.SetLabel(state.range(0) == 0 ? "raw PCM" : "Opus 64 kbit/s");
}
BENCHMARK(BM_CaptureAndEncodePerAudioSecond)->Arg(0)->Arg(64000)->Unit(benchmark::kMillisecond);

void BM_DecodeAndPlayPerAudioSecond(benchmark::State& state) {
  Record r;
  Works& w = *r.works;
  RemoteState& rs = w.remote;
  const bool opus = state.range(0) != 0;
  std::vector<std::string> chunks = secondOfTone();
  // Encoding happens before the timed loop, so only decoding is measured; an encode that fails (n
  // <= 0) leaves an empty chunk.
  if (opus) {
    for (std::string& c : chunks) {
      unsigned char packet[1500];
      const int n = opus_encode(rs.opusEncoder, reinterpret_cast<const opus_int16*>(c.data()),
                                kChunk, packet, sizeof packet);
      c.assign(reinterpret_cast<char*>(packet), static_cast<size_t>(n > 0 ? n : 0));
    }
  }
  rs.decCompress = opus ? 1 : 0;
  // Settings go in before ResetPlaybackRing so the ring starts from them.
  rs.bufferingRatio = 100;
  ResetPlaybackRing(w);
  uint32_t period[kPeriodFrames];
  for (auto _ : state) {
    for (const std::string& c : chunks) {
      StoreAudioChunk(w, reinterpret_cast<const uint8_t*>(c.data()), static_cast<int>(c.size()));
      // Takes 240 / kPeriodFrames periods per chunk; at 48-frame periods that is 5, and 5 × 200
      // chunks gives the 1000 periods of one second.
      for (int p = 0; p < kChunk / kPeriodFrames; ++p) {
        TakePlayPeriod(rs, period);
        AdvancePlayPeriod(rs);
      }
    }
    // Keeps the last period live so the compiler cannot drop the taking of periods.
    benchmark::DoNotOptimize(period);
  }
  state.SetLabel(opus ? "from Opus" : "raw PCM");
}
BENCHMARK(BM_DecodeAndPlayPerAudioSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

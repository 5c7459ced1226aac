// Remote audio on the bench, as an operator's program meets it: the
// transceiver's audio (the bench's sound card, paced at 48 kHz) arrives as
// "SO" frames, raw or in Opus; the operator's microphone sent as "SO"
// frames comes out of the card's playback recording; and the faults a
// remote link meets leave the program running.
#include <gtest/gtest.h>
#include <opus/opus.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "support/audio_signal.h"
#include "support/await.h"
#include "support/desk_client.h"
#include "support/remote_client.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing_support::RemoteClient;
namespace ts = testing_support;

constexpr const char* kPass = "e2e-Pass-9";
// The bench's source at start: 1000 Hz at a peak of 8000.
constexpr double kSourceHz = 1000;
constexpr int kSourceLevel = 8000;

struct AudioConfig {
  int bitrate = 0;     // the controller's encoder; 0 raw PCM
  int compressed = 0;  // what the client sends; 0 raw PCM
  int captureUs = 5000;
  int playbackUs = 5000;
  int buffering = 100;  // slots
};

std::string configFrame(const AudioConfig& c) {
  std::string d(2, '\0');
  for (int v : {c.bitrate, c.compressed, c.captureUs, c.playbackUs, c.buffering})
    d += RemoteClient::big32(static_cast<uint32_t>(v));
  return d;
}

class BenchAudio : public ::testing::Test {
 protected:
  // Starts the bench with remote audio on (and `extra` setup lines), the
  // transceiver on the data link reporting its audio on, and waits until
  // both audio threads have their devices.
  void startBench(const std::string& extra = "", bool awaitDevices = true) {
    desk_.root().write("/opt/set/setup.txt", std::string("TcpPort: 0\nPassphrase: ") + kPass +
                                                 "\nEnableRead: 1\nEnableWrite: 1\n" + extra);
    ASSERT_TRUE(desk_.start({"--rix", "14074000"})) << desk_.log();
    json s;
    ASSERT_TRUE(desk_.awaitState([](const json& j) { return j["remote"]["port"] != 0; }, 60s, &s))
        << s.dump() << desk_.log();
    port_ = s["remote"]["port"];
    if (!awaitDevices) return;
    ASSERT_TRUE(desk_.awaitState(
        [](const json& j) {
          return j["audio"]["card"]["capture_open"] == true && j["audio"]["playback_ready"] == true;
        },
        60s, &s))
        << s.dump() << desk_.log();
  }

  // Connects, logs in and sends the audio configuration; waits for its echo.
  void login(RemoteClient& c, const AudioConfig& config) {
    ASSERT_TRUE(c.connect(port_));
    ASSERT_TRUE(c.handshake());
    ASSERT_TRUE(c.sendText(kPass));
    ASSERT_TRUE(c.sendBinary("CF", configFrame(config)));
    RemoteClient::Frame f;
    ASSERT_TRUE(c.readFrame("CF", f)) << desk_.log();
    EXPECT_EQ(f.data, configFrame(config).substr(0, 18));
  }

  // `n` "SO" frames' data, answering nothing else.
  std::vector<std::string> readAudio(RemoteClient& c, int n) {
    std::vector<std::string> out;
    RemoteClient::Frame f;
    while (static_cast<int>(out.size()) < n && c.readFrame("SO", f, 10000)) out.push_back(f.data);
    return out;
  }

  // Sends `chunks` chunks of a tone of 240 frames (5 ms) at the audio's own
  // pace, starting at frame `from`.
  static void sendTone(RemoteClient& c, double hz, int level, int chunks, long from = 0) {
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < chunks; ++i) {
      c.sendBinary16("SO", ts::toneBytes(hz, level, from + 240L * i, 240));
      if (i % 20 == 0) drain(c);
      next += 5ms;
      std::this_thread::sleep_until(next);
    }
  }

  // Reads what the server sent so far and throws it away.
  static void drain(RemoteClient& c) {
    RemoteClient::Frame f;
    while (c.readFrame(f, 1)) {
    }
  }

  std::string recording() {
    std::ifstream in(desk_.root().path("/sound/playback.raw"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  uint64_t recordedFrames() { return desk_.state()["audio"]["card"]["frames_recorded"]; }

  ts::DeskBench desk_;
  int port_ = 0;
};

TEST_F(BenchAudio, RawChunksCarryTheTransceiversToneAndFollowTheDesksSource) {
  startBench();
  RemoteClient c;
  login(c, AudioConfig{});
  std::vector<std::string> chunks = readAudio(c, 60);
  ASSERT_EQ(chunks.size(), 60u) << desk_.log();
  std::string pcm;
  for (const std::string& d : chunks) {
    EXPECT_EQ(d.size(), 960u);
    pcm += d;
  }
  const auto s = ts::samplesOf(pcm);
  EXPECT_EQ(ts::channel(s, 0), ts::channel(s, 1));
  EXPECT_NEAR(ts::toneHz(ts::channel(s, 0)), kSourceHz, 2);
  EXPECT_NEAR(ts::peak(s), kSourceLevel, kSourceLevel / 50);

  // The desk changes the transceiver's audio: a 600 Hz tone at 3000.
  auto r = desk_.post("/api/sound", R"({"tone_hz": 600, "level": 3000})");
  ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
  // What the card had made before is still on its way: skip 0.2 s.
  readAudio(c, 40);
  pcm.clear();
  for (const std::string& d : readAudio(c, 60)) pcm += d;
  const auto t = ts::channel(ts::samplesOf(pcm), 0);
  EXPECT_NEAR(ts::toneHz(t), 600, 2);
  EXPECT_NEAR(ts::peak(t), 3000, 60);
  json s2 = desk_.state();
  EXPECT_GE(s2["audio"]["chunks_captured"].get<int>(), 160) << s2.dump();
}

TEST_F(BenchAudio, OpusPacketsDecodeToTheTransceiversTone) {
  startBench();
  RemoteClient c;
  AudioConfig config;
  config.bitrate = 64000;
  login(c, config);
  int err = 0;
  OpusDecoder* dec = opus_decoder_create(48000, 2, &err);
  ASSERT_EQ(err, OPUS_OK);
  std::vector<int16_t> decoded;
  int raw = 0;
  for (const std::string& d : readAudio(c, 200)) {
    // A raw chunk may still be on its way from before the configuration.
    if (d.size() == 960) {
      ++raw;
      continue;
    }
    EXPECT_LT(d.size(), 960u);
    opus_int16 pcm[960 * 2];
    int n = opus_decode(dec, reinterpret_cast<const unsigned char*>(d.data()),
                        static_cast<opus_int32>(d.size()), pcm, 960, 0);
    ASSERT_EQ(n, 240);
    decoded.insert(decoded.end(), pcm, pcm + 2 * n);
  }
  opus_decoder_destroy(dec);
  EXPECT_LT(raw, 10);
  // Past the codec's first 50 ms.
  ASSERT_GT(decoded.size(), 2u * 48000 / 2);
  const std::vector<int16_t> steady(decoded.begin() + 2 * 2400, decoded.end());
  EXPECT_NEAR(ts::toneHz(ts::channel(steady, 0)), kSourceHz, 3);
  // The codec keeps the tone's power (a sine's RMS is its peak / sqrt 2).
  EXPECT_NEAR(20 * std::log10(ts::rms(ts::channel(steady, 0)) / (kSourceLevel / std::sqrt(2.0))), 0,
              1.0);
}

TEST_F(BenchAudio, MicrophoneToneIsPlayedAfterThePrefillWithoutGapsThenSilence) {
  startBench();
  const uint64_t before = recordedFrames();
  RemoteClient c;
  login(c, AudioConfig{});
  // 1.5 s of a 440 Hz tone at 6000.
  sendTone(c, 440, 6000, 300);
  // Then no audio, only the heartbeat that keeps the client logged in: the
  // card goes on playing, silence once the ring is played.
  ASSERT_TRUE(ts::awaitCondition(
      [&] {
        c.sendBinary("HB", "beat0000");
        drain(c);
        std::this_thread::sleep_for(100ms);
        return recordedFrames() > before + 48000 * 3;
      },
      30s))
      << desk_.state().dump();
  const auto all = ts::samplesOf(recording().substr(before * 4));
  const auto left = ts::channel(all, 0);
  const long start = ts::firstAbove(left, 100);
  ASSERT_GE(start, 0) << "the tone never came";
  // The whole tone, whole: 1.5 s of 440 Hz without a break.
  ASSERT_GT(left.size(), static_cast<size_t>(start) + 72000 + 48000);
  const std::vector<int16_t> tone(left.begin() + start, left.begin() + start + 71500);
  EXPECT_NEAR(ts::toneHz(tone), 440, 1);
  EXPECT_NEAR(ts::peak(tone), 6000, 120);
  EXPECT_LE(ts::longestQuiet(tone), 2u);
  EXPECT_EQ(ts::channel(all, 1), left);
  // After it, silence only.
  const std::vector<int16_t> after(left.begin() + start + 72500, left.end());
  EXPECT_EQ(ts::peak(after), 0);
  json s = desk_.state();
  EXPECT_EQ(s["audio"]["underruns"], 0) << s.dump();
  EXPECT_GE(s["audio"]["chunks_queued"].get<int>(), 300) << s.dump();
}

TEST_F(BenchAudio, BadPacketsAVanishedClientAndAnUnderrunLeaveItPlaying) {
  startBench();
  RemoteClient first;
  AudioConfig opus;
  opus.compressed = 1;
  login(first, opus);
  // A packet that does not decode (code 3 without frames), and one of
  // 20 ms that does not fit a 5 ms slot.
  ASSERT_TRUE(first.sendBinary16("SO", std::string("\x03\x00", 2)));
  int err = 0;
  OpusEncoder* enc = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &err);
  ASSERT_EQ(err, OPUS_OK);
  const std::string pcm = ts::toneBytes(440, 6000, 0, 960);
  unsigned char packet[1500];
  const int n =
      opus_encode(enc, reinterpret_cast<const opus_int16*>(pcm.data()), 960, packet, sizeof packet);
  opus_encoder_destroy(enc);
  ASSERT_GT(n, 0);
  ASSERT_TRUE(first.sendBinary16("SO", std::string(reinterpret_cast<char*>(packet), n)));
  json s;
  ASSERT_TRUE(desk_.awaitState(
      [](const json& j) { return j["audio"]["decode_errors"] == 1 && j["audio"]["refused"] == 1; },
      30s, &s))
      << s.dump();
  // The client goes in the middle of its stream, without a word.
  first.close();
  ASSERT_TRUE(desk_.awaitState(
      [](const json& j) {
        return j["remote"]["logged_in"] == false && j["audio"]["playback_ready"] == true;
      },
      30s, &s))
      << s.dump();

  // The next one is served as the first: the transceiver's audio comes...
  RemoteClient second;
  login(second, AudioConfig{});
  ASSERT_EQ(readAudio(second, 20).size(), 20u);
  // ...and its microphone is played. The program stops for 0.3 s meanwhile
  // (as a loaded board may): the card runs dry, the playback thread starts
  // it again and the tone goes on.
  const uint64_t before = recordedFrames();
  sendTone(second, 440, 6000, 200);
  ASSERT_EQ(kill(desk_.bench().pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(kill(desk_.bench().pid(), SIGCONT), 0);
  sendTone(second, 440, 6000, 200, 200 * 240);
  ASSERT_TRUE(desk_.awaitState(
      [](const json& j) {
        return j["audio"]["underruns"].get<int>() >= 1 &&
               j["audio"]["card"]["playback_running"] == true;
      },
      30s, &s))
      << s.dump();
  ASSERT_TRUE(ts::awaitCondition(
      [&] {
        second.sendBinary("HB", "beat0000");
        drain(second);
        std::this_thread::sleep_for(100ms);
        return recordedFrames() > before + 48000 * 3;
      },
      30s))
      << desk_.state().dump();
  const auto left = ts::channel(ts::samplesOf(recording().substr(before * 4)), 0);
  // The tone before and after the stop, with the stop's silence between.
  const long start = ts::firstAbove(left, 100);
  ASSERT_GE(start, 0);
  EXPECT_NEAR(ts::toneHz(std::vector<int16_t>(left.begin() + start, left.begin() + start + 24000)),
              440, 1);
  const long resumed = ts::firstAbove(left, 100, static_cast<size_t>(start) + 48000 + 14400);
  ASSERT_GE(resumed, 0) << "no tone after the stop";
  ASSERT_GT(left.size(), static_cast<size_t>(resumed) + 24000);
  EXPECT_NEAR(
      ts::toneHz(std::vector<int16_t>(left.begin() + resumed, left.begin() + resumed + 24000)), 440,
      1);
  EXPECT_TRUE(ts::awaitCondition(
      [&] {
        return desk_.root()
                   .read("/var/log/hfamp.log")
                   .find("prepare to output audio interface failed") != std::string::npos;
      },
      10s));
}

TEST_F(BenchAudio, DevicesThatCannotBeOpenedRaiseTheirErrorsAndTheProgramGoesOn) {
  startBench("AudioIn: hw:7\nAudioOut: hw:7\n", false);
  json s;
  ASSERT_TRUE(desk_.awaitState(
      [](const json& j) {
        bool read = false, write = false;
        for (const json& e : j["errors"]) {
          read = read || e == 9;
          write = write || e == 10;
        }
        return read && write;
      },
      60s, &s))
      << s.dump();
  const std::string log = desk_.root().read("/var/log/hfamp.log");
  EXPECT_NE(log.find("cannot open capture audio device 'hw:7' (No such file or directory) after "
                     "100/10\""),
            std::string::npos);
  EXPECT_NE(log.find("th_scrivi cannot open output audio device hw:7 (No such file or directory)"),
            std::string::npos);
  EXPECT_NE(log.find("th_scrivi ERR"), std::string::npos);
  // The rest of remote operation is served: a client logs in and is told
  // the status.
  RemoteClient c;
  ASSERT_TRUE(c.connect(port_));
  ASSERT_TRUE(c.handshake());
  ASSERT_TRUE(c.sendText(kPass));
  RemoteClient::Frame f;
  EXPECT_TRUE(c.readFrame("ST", f)) << desk_.log();
  EXPECT_EQ(desk_.state()["audio"]["card"]["capture_open"], false);
}

}  // namespace

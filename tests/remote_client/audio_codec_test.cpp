// The client's audio: the microphone cut into the amplifier's chunks and
// encoded, and the amplifier's chunks decoded, raw or Opus.
#include "audio_codec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace remote_client {
namespace {

// `frames` of a 1 kHz tone, both channels, from frame `from`.
std::vector<int16_t> tone(size_t frames, size_t from = 0) {
  std::vector<int16_t> s;
  for (size_t i = from; i < from + frames; ++i) {
    const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * double(i) / 48000));
    s.push_back(v);
    s.push_back(v);
  }
  return s;
}

// The tone's share of the samples' power, by correlation with 1 kHz.
double toneShare(const std::vector<int16_t>& s) {
  double re = 0, im = 0, power = 0;
  for (size_t i = 0; i < s.size() / 2; ++i) {
    const double v = s[2 * i];
    re += v * std::cos(2 * M_PI * 1000.0 * double(i) / 48000);
    im += v * std::sin(2 * M_PI * 1000.0 * double(i) / 48000);
    power += v * v;
  }
  const double n = double(s.size() / 2);
  return power > 0 ? 2 * (re * re + im * im) / n / power : 0;
}

TEST(ClientAudio, MicrophoneChunksGoAsOpusAndComeBack) {
  EXPECT_EQ(ChunkFrames(20000), 960);
  EXPECT_EQ(ChunkFrames(5000), 240);
  AudioUp up;
  EXPECT_FALSE(up.configure(true, 1000, 32000));  // not an Opus frame
  EXPECT_FALSE(up.configure(false, 960, 0));      // raw: more than one frame holds
  ASSERT_TRUE(up.configure(true, 960, 32000));
  // Blocks of 128 frames (the page's) make whole chunks of 960.
  std::vector<std::string> chunks;
  for (size_t at = 0; at < 48000; at += 128) {
    std::vector<int16_t> block = tone(128, at);
    for (std::string& c : up.push(block.data(), 128)) chunks.push_back(std::move(c));
  }
  ASSERT_EQ(chunks.size(), 48000u / 960);
  AudioDown down;
  std::vector<int16_t> played;
  for (const std::string& c : chunks) {
    EXPECT_LT(c.size(), 960u * 4);  // smaller than the raw chunk
    ASSERT_TRUE(down.decode(c, true, played));
  }
  ASSERT_EQ(played.size(), 48000u * 2);
  // Past the codec's start, the tone.
  EXPECT_GT(toneShare(std::vector<int16_t>(played.begin() + 9600, played.end())), 0.9);
  std::vector<int16_t> none;
  EXPECT_FALSE(down.decode(std::string("\xff\xff\xff", 3), true, none));
}

TEST(ClientAudio, RawChunksAreLittleEndianStereo) {
  AudioUp up;
  ASSERT_TRUE(up.configure(false, 240, 0));
  std::vector<int16_t> s = tone(240);
  s[0] = 0x1234;
  s[1] = -2;
  std::vector<std::string> chunks = up.push(s.data(), 240);
  ASSERT_EQ(chunks.size(), 1u);
  ASSERT_EQ(chunks[0].size(), 960u);
  EXPECT_EQ(chunks[0].substr(0, 4), std::string("\x34\x12\xfe\xff", 4));
  AudioDown down;
  std::vector<int16_t> back;
  ASSERT_TRUE(down.decode(chunks[0], false, back));
  EXPECT_EQ(back, s);
  EXPECT_FALSE(down.decode("abc", false, back));
}

}  // namespace
}  // namespace remote_client

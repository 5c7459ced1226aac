// The playback ring's bookkeeping: the prefill, the start, the reader's
// wraps with their corrections, silence where nothing new was written, and
// the chunks it refuses.
#include "remote/play_ring.h"

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <string>
#include <vector>

#include "core/works.h"
#include "support/audio_signal.h"
#include "support/fresh_works.h"

namespace {

namespace ts = testing_support;

class PlayRing : public ts::FreshWorks, public ::testing::Test {
 protected:
  PlayRing() {
    w.setup->EnableWrite = '1';
    r.playbackReady = 1;
    // Never used as a device: the ring only asks whether one is open.
    r.playbackPcm = reinterpret_cast<_snd_pcm*>(&fakeDevice_);
    r.playbackFrames = 240;
    r.bufferingRatio = 100;
    r.decCompress = 0;
    ResetPlaybackRing(w);
  }

  // A raw chunk of 240 frames whose every sample is `value`.
  static std::string chunk(int16_t value, int frames = 240) {
    std::string c;
    for (int i = 0; i < 2 * frames; ++i) {
      c += static_cast<char>(value & 0xff);
      c += static_cast<char>((value >> 8) & 0xff);
    }
    return c;
  }
  bool put(const std::string& data) {
    return StoreAudioChunk(w, reinterpret_cast<const uint8_t*>(data.data()),
                           static_cast<int>(data.size()));
  }
  // Plays one period; returns its first frame's left sample.
  int16_t play() {
    uint32_t frames[kPeriodFrames];
    TakePlayPeriod(r, frames);
    AdvancePlayPeriod(r);
    return static_cast<int16_t>(frames[0] & 0xffff);
  }

  RemoteState& r = w.remote;
  char fakeDevice_ = 0;
};

TEST_F(PlayRing, PrefillThenStartHundredSlotsBehindTheWriter) {
  EXPECT_EQ(PlayPeriods(r), 1000);
  for (int i = 1; i <= 100; ++i) {
    ASSERT_TRUE(put(chunk(static_cast<int16_t>(i))));
    EXPECT_EQ(r.playStarted, 0) << i;
  }
  EXPECT_EQ(r.playWriteSlot, 100);
  EXPECT_EQ(r.playPrefill, 0);
  // Before the start the card hears silence and the reader stays put.
  EXPECT_EQ(play(), 0);
  EXPECT_EQ(r.playReadPeriod, 0);
  ASSERT_TRUE(put(chunk(101)));
  EXPECT_EQ(r.playStarted, 1);
  EXPECT_EQ(r.playWriteSlot, 101);
  // Slot after slot, five periods each, in the order written.
  for (int slot = 0; slot < 101; ++slot)
    for (int p = 0; p < 5; ++p) ASSERT_EQ(play(), slot + 1) << slot << " " << p;
  // Nothing new after them: silence, not the ring's old contents.
  EXPECT_EQ(play(), 0);
}

TEST_F(PlayRing, ReaderWrapsCorrectTheWriter) {
  struct Case {
    const char* what;
    int ratio;
    int writerAtWrap;
    bool changed;
    int writerAfter;
    const char* logged;
  } cases[] = {
      {"writer too far ahead", 50, 100, false, 50, "too much sound 100"},
      {"writer just below twice the ratio", 50, 99, false, 99, nullptr},
      {"ratio 100: the writer never gets to 200", 100, 199, false, 199, nullptr},
      {"writer starved", 100, 0, false, 0, "sound exausted"},
      {"buffering changed", 30, 120, true, 30, "too much sound 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.bufferingRatio = c.ratio;
    r.playStarted = 1;
    r.playReadPeriod = PlayPeriods(r) - 1;
    r.playWriteSlot = c.writerAtWrap;
    r.bufferingChanged = c.changed ? 1 : 0;
    play();
    EXPECT_EQ(r.playReadPeriod, 0);
    EXPECT_EQ(r.playWriteSlot, c.writerAfter);
    EXPECT_EQ(r.bufferingChanged, 0);
    if (c.logged != nullptr) {
      EXPECT_TRUE(logged(c.logged)) << c.logged;
    }
  }
}

TEST_F(PlayRing, BadChunksSilenceOrRefusal) {
  int err = 0;
  r.opusDecoder = opus_decoder_create(48000, 2, &err);
  ASSERT_EQ(err, OPUS_OK);
  r.decCompress = 1;
  r.bufferingRatio = 0;
  ResetPlaybackRing(w);
  r.playStarted = 1;
  // A good packet of 240 frames, then one that does not decode (code 3
  // with no frames): one slot of silence, and the writer moves on.
  OpusEncoder* enc = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &err);
  std::string pcm = ts::toneBytes(1000, 8000, 0, 240);
  unsigned char packet[1500];
  int n = opus_encode(enc, reinterpret_cast<const opus_int16*>(pcm.data()), 240, packet, 1500);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(put(std::string(reinterpret_cast<char*>(packet), static_cast<size_t>(n))));
  EXPECT_TRUE(put(std::string("\x03\x00", 2)));
  EXPECT_EQ(r.playWriteSlot, 2);
  EXPECT_EQ(r.audioDecodeErrors, 1u);
  for (int p = 0; p < 5; ++p) play();
  for (int p = 0; p < 5; ++p) EXPECT_EQ(play(), 0) << p;
  // A packet of 20 ms (960 frames) does not fit a 5 ms slot: refused.
  std::string longer = ts::toneBytes(1000, 8000, 0, 960);
  n = opus_encode(enc, reinterpret_cast<const opus_int16*>(longer.data()), 960, packet, 1500);
  ASSERT_GT(n, 0);
  EXPECT_FALSE(put(std::string(reinterpret_cast<char*>(packet), static_cast<size_t>(n))));
  EXPECT_EQ(r.playWriteSlot, 2);
  opus_encoder_destroy(enc);
  opus_decoder_destroy(r.opusDecoder);
  r.opusDecoder = nullptr;

  // Raw: longer than a slot is refused, shorter is padded with silence.
  r.decCompress = 0;
  EXPECT_FALSE(put(chunk(7, 241)));
  EXPECT_EQ(r.audioRefused, 2u);
  EXPECT_TRUE(put(chunk(7, 100)));
  EXPECT_EQ(r.playWriteSlot, 3);
  EXPECT_TRUE(logged("remote audio packet of 960 frames refused: a slot holds 240"));
}

TEST_F(PlayRing, ResetsStartThePrefillAgain) {
  for (int i = 0; i < 101; ++i) put(chunk(5));
  ASSERT_EQ(r.playStarted, 1);
  ResetPlaybackRing(w);
  EXPECT_EQ(r.playPrefill, -100);
  EXPECT_EQ(r.playWriteSlot, 0);
  EXPECT_EQ(r.playStarted, 1);
  // Old audio is not heard after a reset.
  EXPECT_EQ(play(), 0);
  resetPlayback(w);
  EXPECT_EQ(r.playStarted, 0);
  // While playback is not ready the chunk is stored but nothing advances.
  r.playbackReady = 0;
  put(chunk(5));
  EXPECT_EQ(r.playWriteSlot, 0);
  EXPECT_EQ(r.playPrefill, -100);
}

}  // namespace

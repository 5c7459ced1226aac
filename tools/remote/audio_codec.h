// The client's end of the audio: the amplifier's "SO" chunks (raw 16-bit
// little-endian stereo at 48 kHz, or one Opus packet each) made into
// samples, and the operator's microphone samples cut into chunks of the
// length the amplifier plays and encoded as Opus.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct OpusDecoder;
struct OpusEncoder;

namespace remote_client {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;

// Frames of a chunk of `us` microseconds, as the amplifier counts them.
inline int ChunkFrames(int32_t us) { return static_cast<int>(int64_t{us} * 120 / 2500); }
// Whether Opus takes packets of that many frames at 48 kHz.
bool OpusFrameSize(int frames);

class AudioDown {
 public:
  AudioDown();
  ~AudioDown();
  AudioDown(const AudioDown&) = delete;
  AudioDown& operator=(const AudioDown&) = delete;
  // Interleaved stereo samples of one chunk; false (nothing added) for a
  // chunk that does not decode.
  bool decode(const std::string& chunk, bool opus, std::vector<int16_t>& samples);

 private:
  OpusDecoder* decoder_ = nullptr;
};

class AudioUp {
 public:
  AudioUp();
  ~AudioUp();
  AudioUp(const AudioUp&) = delete;
  AudioUp& operator=(const AudioUp&) = delete;
  // Chunks of `frames` frames, Opus at `bitrate` when `opus`, else raw.
  // False when Opus takes no packets of that length.
  bool configure(bool opus, int frames, int bitrate);
  // Takes interleaved stereo samples; returns the chunks now whole.
  std::vector<std::string> push(const int16_t* samples, size_t frames);

 private:
  std::mutex m_;
  OpusEncoder* encoder_ = nullptr;
  bool opus_ = true;
  int frames_ = 960;
  std::vector<int16_t> pending_;
};

}  // namespace remote_client

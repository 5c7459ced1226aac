/*
 * Turns audio chunks into samples and back. AudioDown decodes each received chunk, either raw
 * 16-bit little-endian interleaved stereo or one Opus packet, and appends its samples to the
 * caller's vector. AudioUp gathers microphone samples in pending_ and, once configure has set the
 * chunk length and form, cuts off every whole chunk as raw bytes or an Opus packet; both of its
 * methods take m_, so they may be called from different threads.
 */
#include "audio_codec.h"

#include <opus/opus.h>

#include <cstring>

#include "frame_codec.h"

namespace remote_client {

namespace {
// The longest Opus packet: 120 ms.
constexpr int kMaxDecodedFrames = 5760;
}  // namespace

// These are 2.5, 5, 10, 20, 40 and 60 ms at 48 kHz; ChunkFrames turns 2500 us into 120 frames and
// 20000 us into 960.
bool OpusFrameSize(int frames) {
  for (int ok : {120, 240, 480, 960, 1920, 2880})
    if (frames == ok) return true;
  return false;
}

AudioDown::AudioDown() {
  int error = 0;
  decoder_ = opus_decoder_create(kSampleRate, kChannels, &error);
  // A failed create leaves decoder_ null: every Opus chunk is then refused, while raw chunks still
  // decode.
  if (error != OPUS_OK) decoder_ = nullptr;
}

AudioDown::~AudioDown() {
  if (decoder_ != nullptr) opus_decoder_destroy(decoder_);
}

bool AudioDown::decode(const std::string& chunk, bool opus, std::vector<int16_t>& samples) {
  if (!opus) {
    // Four bytes make one stereo frame, so a chunk of any other length is refused whole and
    // nothing is added.
    if (chunk.size() % 4 != 0) return false;
    const size_t n = chunk.size() / 2;
    const auto* b = reinterpret_cast<const uint8_t*>(chunk.data());
    for (size_t i = 0; i < n; ++i)
      samples.push_back(static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8)));
    return true;
  }
  if (decoder_ == nullptr) return false;
  int16_t out[kMaxDecodedFrames * kChannels];
  const int frames = opus_decode(decoder_, reinterpret_cast<const unsigned char*>(chunk.data()),
                                 static_cast<opus_int32>(chunk.size()), out, kMaxDecodedFrames, 0);
  if (frames <= 0) return false;
  // opus_decode counts frames per channel, and each frame is two interleaved samples.
  samples.insert(samples.end(), out, out + frames * kChannels);
  return true;
}

AudioUp::AudioUp() = default;

AudioUp::~AudioUp() {
  if (encoder_ != nullptr) opus_encoder_destroy(encoder_);
}

bool AudioUp::configure(bool opus, int frames, int bitrate) {
  std::lock_guard<std::mutex> lock(m_);
  // Raw chunks go in one frame of the 16-bit form.
  if (opus ? !OpusFrameSize(frames)
           : frames <= 0 || static_cast<size_t>(frames) * 4 > kLongPayloadMax - 2)
    return false;
  if (opus && encoder_ == nullptr) {
    int error = 0;
    encoder_ =
        opus_encoder_create(kSampleRate, kChannels, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error);
    if (error != OPUS_OK) {
      encoder_ = nullptr;
      return false;
    }
  }
  // A bitrate of 0 or less falls back to 32000 bits per second.
  if (opus) opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(bitrate > 0 ? bitrate : 32000));
  opus_ = opus;
  frames_ = frames;
  // Leftover samples were gathered for the old chunk length, so they are dropped.
  pending_.clear();
  return true;
}

std::vector<std::string> AudioUp::push(const int16_t* samples, size_t frames) {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<std::string> chunks;
  pending_.insert(pending_.end(), samples, samples + frames * kChannels);
  const size_t per = static_cast<size_t>(frames_) * kChannels;
  size_t at = 0;
  // Each pass takes one whole chunk: with 960-frame chunks (1920 samples) and 2500 pending
  // samples, one chunk goes out and 580 samples wait for the next push.
  for (; pending_.size() - at >= per; at += per) {
    const int16_t* s = pending_.data() + at;
    if (opus_ && encoder_ != nullptr) {
      unsigned char packet[kLongPayloadMax - 2];
      const opus_int32 n = opus_encode(encoder_, s, frames_, packet, sizeof packet);
      // A failed encode gives no chunk, but its samples are still consumed by the erase below.
      if (n > 0) chunks.emplace_back(reinterpret_cast<char*>(packet), static_cast<size_t>(n));
    } else {
      std::string raw(per * 2, '\0');
      for (size_t i = 0; i < per; ++i) {
        raw[2 * i] = static_cast<char>(s[i] & 0xff);
        raw[2 * i + 1] = static_cast<char>((static_cast<uint16_t>(s[i]) >> 8) & 0xff);
      }
      chunks.push_back(std::move(raw));
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(at));
  return chunks;
}

}  // namespace remote_client

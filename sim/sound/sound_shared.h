// The bench's sound devices and the bench share one small file, mapped by
// both: the bench (its desk) chooses what the transceiver's audio is and
// asks for clicks; the devices count what they did. The file lives under
// the bench root ("sound/state"); its layout is this struct.
#pragma once

#include <atomic>
#include <cstdint>

namespace sim {

enum class SoundSource : int32_t { kSilence = 0, kTone = 1, kVoice = 2 };

struct SoundShared {
  static constexpr uint32_t kMagic = 0x53444E53;  // "SNDS"
  uint32_t magic;
  uint32_t size;
  // The transceiver's audio: the source, the tone's frequency (Hz) and
  // peak level (of 32767) for the tone and the voice.
  std::atomic<int32_t> source;
  std::atomic<int32_t> toneHz;
  std::atomic<int32_t> level;
  // Raised by the bench for each click wanted: the capture device puts one
  // click (1 ms at full scale) at the start of the next frames it hands out.
  std::atomic<uint32_t> clicksAsked;
  std::atomic<uint32_t> clicksMade;
  // What the devices did.
  std::atomic<uint64_t> framesCaptured;
  std::atomic<uint64_t> framesPlayed;
  std::atomic<uint32_t> captureOverruns;
  std::atomic<uint32_t> playbackUnderruns;
  std::atomic<int32_t> captureOpen;
  std::atomic<int32_t> playbackOpen;
  std::atomic<int32_t> playbackRunning;
  // The playback recording's length in frames (stereo, 16-bit): what the
  // device played, with the silence of each under-run in its place.
  std::atomic<uint64_t> framesRecorded;
};

static_assert(std::atomic<uint64_t>::is_always_lock_free);

}  // namespace sim

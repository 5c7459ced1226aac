/*
 * Passes the client's audio from the server thread to the playback thread through playRing, which
 * is cut into 200 slots of playbackFrames frames each. The writer fills the slot at playWriteSlot,
 * marks it fresh and moves on. The reader plays 48-frame periods only from fresh slots and clears
 * a slot's flag after its last period. playPrefill and playStarted hold the reader at the start
 * until enough slots are written.
 */
#include "remote/play_ring.h"

#include <opus/opus.h>

#include <cstring>

#include "core/works.h"
#include "links/rix_params.h"
#include "platform/platform.h"

namespace {

// The transceiver's record entry that reports its audio for the remote
// client on (above 0) or off.
constexpr int kTrxAudioEntry = 22;

// A refusal is logged the first time and then once in every 1000, so that a
// client sending nothing but wrong chunks does not flood the log.
bool tellRefusal(uint32_t count) { return count % 1000 == 1; }

bool transceiverAudioOn(Works& w) {
  // If the serial lock cannot be taken, the audio counts as off and the chunk is dropped.
  if (!lockSerMut(w)) return false;
  const bool on = w.trx.RixParameters[kTrxAudioEntry] > 0;
  unlockSerMut(w);
  return on;
}

void putFrames(RemoteState& r, int at, const uint32_t* frames, int n, int slotFrames) {
  for (int i = 0; i < n; ++i) r.playRing[at + i].store(frames[i], std::memory_order_relaxed);
  // The rest of the slot is zeroed, so a short chunk leaves no older audio behind.
  for (int i = n; i < slotFrames; ++i) r.playRing[at + i].store(0, std::memory_order_relaxed);
}

uint32_t frameOf(const uint8_t* p) {
  // Four bytes per frame, little-endian, the same packing the decoded samples get below.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

void ResetPlaybackRing(Works& w) {
  RemoteState& r = w.remote;
  for (auto& fresh : r.playSlotFresh) fresh.store(0, std::memory_order_relaxed);
  r.playPrefill = -r.bufferingRatio;
  r.playWriteSlot = 0;
  r.playReadPeriod = 0;
}

void resetPlayback(Works& w) {
  ResetPlaybackRing(w);
  w.remote.playStarted = 0;
}

void AcceptAudioFrame(Works& w, const uint8_t* data, int count) {
  if (w.setup->EnableWrite != '1' || w.remote.playbackReady == 0) return;
  if (!transceiverAudioOn(w)) return;
  StoreAudioChunk(w, data, count);
}

bool StoreAudioChunk(Works& w, const uint8_t* data, int count) {
  RemoteState& r = w.remote;
  const int slotFrames = r.playbackFrames;
  if (slotFrames <= 0 || slotFrames > kPlaySlotFramesMax || count < 0) return false;
  const int slot = r.playWriteSlot.load(std::memory_order_acquire) % kPlaySlots;
  const int at = slot * slotFrames;
  uint32_t frames[kPlaySlotFramesMax];
  int n = 0;
  if (r.decCompress == 0) {
    if (count > slotFrames * 4) {
      if (tellRefusal(++r.audioRefused))
        logError("remote audio chunk of %d bytes refused: a slot holds %d", count, slotFrames * 4);
      return false;
    }
    // Trailing bytes short of a whole frame are dropped. With 960-frame slots, 3841 bytes are
    // refused and 3839 give 959 frames.
    n = count / 4;
    for (int i = 0; i < n; ++i) frames[i] = frameOf(data + 4 * i);
  } else {
    const int packetFrames = count > 0 ? opus_packet_get_nb_samples(data, count, 48000) : 0;
    if (packetFrames > slotFrames) {
      if (tellRefusal(++r.audioRefused))
        logError("remote audio packet of %d frames refused: a slot holds %d", packetFrames,
                 slotFrames);
      return false;
    }
    opus_int16 pcm[kPlaySlotFramesMax * 2];
    const int decoded = r.opusDecoder == nullptr
                            ? OPUS_INVALID_STATE
                            : opus_decode(r.opusDecoder, data, count, pcm, slotFrames, 0);
    if (decoded < 0) {
      // One slot of silence in its place.
      if (tellRefusal(++r.audioDecodeErrors))
        logError("remote audio packet does not decode: %s", opus_strerror(decoded));
    } else {
      n = decoded;
      for (int i = 0; i < n; ++i)
        frames[i] = static_cast<uint16_t>(pcm[2 * i]) |
                    (static_cast<uint32_t>(static_cast<uint16_t>(pcm[2 * i + 1])) << 16);
    }
  }
  putFrames(r, at, frames, n, slotFrames);
  r.playSlotFresh[slot].store(1, std::memory_order_release);
  ++r.audioChunksQueued;

  // When playback is not ready, the slot is written but the writer stays put, so the next chunk
  // overwrites the same slot.
  if (w.setup->EnableWrite == '1' && r.playbackReady != 0 && r.playbackPcm.load() != nullptr) {
    // With bufferingRatio 10 the prefill starts at -10. Ten chunks raise it to 0, and the eleventh
    // sets playStarted, so playback begins with eleven slots written; until then the reader stays
    // at period 0.
    if (r.playPrefill < 0) {
      r.playReadPeriod = 0;
      ++r.playPrefill;
    } else {
      r.playStarted = 1;
    }
    r.playWriteSlot.store((slot + 1) % kPlaySlots, std::memory_order_release);
  }
  return true;
}

// With 960-frame slots this is 4000 periods; with 120-frame slots, 500.
int PlayPeriods(const RemoteState& r) { return kPlaySlots * r.playbackFrames / kPeriodFrames; }

void TakePlayPeriod(RemoteState& r, uint32_t* frames) {
  const int periods = PlayPeriods(r);
  const int p = r.playReadPeriod.load(std::memory_order_acquire);
  if (r.playStarted == 0 || p < 0 || p >= periods) {
    std::memset(frames, 0, kPeriodFrames * sizeof frames[0]);
    return;
  }
  const int at = p * kPeriodFrames;
  // A period belongs to the slot of its first frame: with 960-frame slots, period 25 starts at
  // frame 1200, in slot 1.
  if (r.playSlotFresh[at / r.playbackFrames].load(std::memory_order_acquire) == 0) {
    std::memset(frames, 0, kPeriodFrames * sizeof frames[0]);
    return;
  }
  for (int i = 0; i < kPeriodFrames; ++i)
    frames[i] = r.playRing[at + i].load(std::memory_order_relaxed);
}

void AdvancePlayPeriod(RemoteState& r) {
  ++r.audioPeriodsPlayed;
  if (r.playStarted == 0) {
    r.playReadPeriod = 0;
    return;
  }
  const int periods = PlayPeriods(r);
  const int slotFrames = r.playbackFrames;
  const int p = r.playReadPeriod;
  // The slot's last period played: it holds nothing new until written again.
  if (slotFrames > 0) {
    // A slot is finished when the next period starts in another slot. With 960-frame slots, period
    // 19 lies in slot 0 and period 20 in slot 1, so slot 0 is cleared after period 19.
    const int slot = p * kPeriodFrames / slotFrames;
    if (slot != (p + 1) * kPeriodFrames / slotFrames && slot >= 0 && slot < kPlaySlots)
      r.playSlotFresh[slot].store(0, std::memory_order_relaxed);
  }
  const int next = periods > 0 ? (p + 1) % periods : 0;
  r.playReadPeriod = next;
  if (next != 0) return;
  const int ratio = r.bufferingRatio;
  // At the wrap the reader is back at slot 0, so the writer's index is how far ahead it is. With
  // ratio 10, a writer at slot 25 is brought back to 10.
  if (r.playWriteSlot >= 2 * ratio) {
    logInfo("too much sound %d", 2 * ratio);
    r.playWriteSlot = ratio;
  } else if (r.playWriteSlot < 1) {
    logInfo("sound exausted");
  }
  if (r.bufferingChanged != 0) {
    r.bufferingChanged = 0;
    r.playWriteSlot = ratio;
  }
}

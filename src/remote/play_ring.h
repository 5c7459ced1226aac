// The playback ring between the server thread, which puts the client's
// audio ("SO" chunks, raw or one encoded packet each) into its 200 slots,
// and the playback thread, which takes it out in periods of 48 frames for
// the sound card. The writer keeps about bufferingRatio slots ahead of the
// reader; the reader corrects a writer that ran too far ahead each time it
// wraps to the ring's start.
#pragma once

#include <cstdint>

struct Works;
struct RemoteState;

// The ring's reset at a login: prefill again, writer and reader at the start.
void ResetPlaybackRing(Works& works);
// The same, and playback stops until the prefill is done again: the
// transceiver reports its audio off (links call it through the services).
void resetPlayback(Works& works);
// One "SO" chunk from the client (server thread). Taken only while the
// playback thread is enabled and ready and the transceiver reports its
// audio on; dropped otherwise.
void AcceptAudioFrame(Works& works, const uint8_t* data, int count);
// Puts one chunk into the slot at playWriteSlot and, while playback is
// ready, advances the writer (the prefill first). A raw chunk longer than a
// slot or a packet of more than playbackFrames frames is refused (logged,
// nothing stored); a packet that does not decode becomes one slot of
// silence. Returns false when the chunk was refused.
bool StoreAudioChunk(Works& works, const uint8_t* data, int count);

// The number of periods in the ring: 200 x playbackFrames / 48.
int PlayPeriods(const RemoteState& remote);
// The period to play next, as kPeriodFrames stereo frames: the ring's
// period at playReadPeriod once the prefill is done, silence before
// (playback thread).
void TakePlayPeriod(RemoteState& remote, uint32_t* frames);
// After the period was played: the reader moves on, and at each wrap to the
// ring's start the writer is brought back to bufferingRatio slots when it
// ran two of those ahead or the client changed the buffering (playback
// thread).
void AdvancePlayPeriod(RemoteState& remote);

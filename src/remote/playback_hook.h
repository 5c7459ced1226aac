// Where the server hands the client's audio to the playback side. The
// playback ring and its thread are built with the remote audio; until then
// the ring has nothing to reset and every "SO" chunk is dropped here, as it
// is whenever playback is not ready.
#pragma once

#include <cstdint>

struct Works;

// The ring's reset at a login: prefill again, writer and reader at the start.
void ResetPlaybackRing(Works& works);
// The same, and playback stops until the prefill is done again: the
// transceiver reports its audio off (links call it through the services).
void resetPlayback(Works& works);
// One "SO" chunk (raw PCM or one encoded packet) from the client.
void AcceptAudioFrame(Works& works, const uint8_t* data, int count);

// The frames to the logged-in remote client. Each sender runs on the thread
// that owns its data, writes one whole frame under the socket-write lock
// (wsMutex) and does nothing while no client is logged in. The lock is
// taken with a few tries 1 ms apart: a sender never waits more than about
// 10 ms for a busy socket, it drops its frame instead (with a log line).
#pragma once

#include <cstdint>

struct Works;

// The data of a short frame: its length byte holds data + 2 (the tag).
constexpr int kShortFrameData = 123;
// The spectrum travels in frames of 512 bytes, each 526 long on the wire.
constexpr int kSpectrumChunk = 512;
constexpr int kSpectrumFrameLen = 526;

// "PA": the transceiver's raw parameter payload (Serial thread). Over 123
// bytes it is dropped.
void sendWebSockSerParFrame(Works& works, const uint8_t* data, int count);
// "ST": the status text (display loop). Over 123 bytes it is dropped.
void sendWebSockStatusFrame(Works& works, const char* data, int count);
// "CA": one CAT reply (Cat thread). Over 123 bytes it is cut after its last
// ';' within them, or dropped when there is none.
void sendWebSockCatFrame(Works& works, const char* text, int count);
// "SP": the spectrum in frames of 512 bytes, each with the total length and
// its offset (Serial and USB spectrum threads). Reads only `total` bytes;
// the last frame is filled up with zeros.
void sendWebSockSerSpectrFrame(Works& works, const uint8_t* bytes, int total);
// "HB": the controller's clock and up to 8 bytes echoed (server thread).
void sendWebSockHebFrame(Works& works, const uint8_t* echo, int count);
// "CF": the 18 bytes of the client's configuration echoed (server thread).
void sendWebSockCfgFrame(Works& works, const uint8_t* bytes, int count);
// "SO": one captured chunk of `frames` stereo frames (captureFrames when it
// was read), 16-bit little endian; raw, or one encoded packet while
// encBitrate is not 0 (capture thread).
void sendWebSockAudioFrame(Works& works, const uint8_t* pcm, int frames);

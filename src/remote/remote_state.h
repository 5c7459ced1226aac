// Remote operation: server settings, audio parameters and codecs, the
// client connection and its counters.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/shared_text.h"

struct OpusEncoder;
struct OpusDecoder;
struct _snd_pcm;

// The playback ring: 200 slots of up to 960 stereo frames (20 ms) each, one
// 32-bit word per frame (two 16-bit little-endian samples). Slot s starts at
// frame s x playbackFrames, period p at frame p x kPeriodFrames.
constexpr int kPlaySlots = 200;
constexpr int kPlaySlotFramesMax = 960;
constexpr int kPlayRingFrames = kPlaySlots * kPlaySlotFramesMax;
// The sound card is fed in periods of 48 frames (1 ms at 48 kHz).
constexpr int kPeriodFrames = 48;

// The frames the server counts, by tag. A text frame is either the login
// or "XY"; anything the router does not know counts as kTagOther.
enum RemoteTag : int {
  kTagCA,
  kTagST,
  kTagHB,
  kTagCF,
  kTagSC,
  kTagPA,
  kTagSO,
  kTagSP,
  kTagXY,
  kTagLogin,
  kTagOther,
  kRemoteTags
};

// The text of a remote command word ("ST" frame), terminated.
constexpr int kRemoteCmdSize = 200;

struct RemoteState {
  char serverAddr[100] = {};
  std::atomic<int16_t> TcpPort{0};
  // The remote pass phrase; never logged or shown in the clear.
  char Passphrase[100] = {};
  // Held by the settings menu while it changes or shows the pass phrase.
  std::mutex PassphraseLock;
  std::atomic<int32_t> sampleRate{0};
  std::atomic<int32_t> sampleFormat{0};
  std::atomic<int32_t> captureFrames{0};
  std::atomic<int32_t> playbackFrames{0};
  std::atomic<int32_t> bufferingRatio{0};
  // Set by the client's configuration frame when bufferingRatio changes.
  std::atomic<int32_t> bufferingChanged{0};
  std::atomic<int32_t> AudioBuffers{0};
  std::atomic<int32_t> encBitrate{0};
  std::atomic<int32_t> decCompress{0};
  OpusEncoder* opusEncoder = nullptr;
  OpusDecoder* opusDecoder = nullptr;

  // The sound devices while open (the capture and playback threads').
  std::atomic<_snd_pcm*> capturePcm{nullptr};
  std::atomic<_snd_pcm*> playbackPcm{nullptr};
  std::atomic<int32_t> captureChannels{0};
  // The playback ring. The server thread writes the frames of the slot at
  // playWriteSlot and then advances it (release); the playback thread reads
  // the period at playReadPeriod. Each frame is one atomic word, so that a
  // reader that catches up with the writer hears a mixed slot, never a torn
  // sample.
  std::array<std::atomic<uint32_t>, kPlayRingFrames> playRing{};
  // 1 while a slot holds audio not yet played: the writer sets it once the
  // slot is filled, the reader clears it after the slot's last period. A
  // slot without fresh audio plays as silence, so that a client that stops
  // sending is not heard again from the ring's old contents.
  std::array<std::atomic<uint8_t>, kPlaySlots> playSlotFresh{};
  std::atomic<int32_t> playWriteSlot{0};
  std::atomic<int32_t> playReadPeriod{0};
  std::atomic<int32_t> playStarted{0};
  std::atomic<int32_t> playPrefill{0};
  std::atomic<int32_t> playbackReady{0};
  // What the audio has done since start-up, for the desk: chunks captured
  // and sent, chunks put in the ring, periods played, under-runs, packets
  // that did not decode, chunks refused (too long).
  std::atomic<uint32_t> audioChunksCaptured{0};
  std::atomic<uint32_t> audioChunksQueued{0};
  std::atomic<uint32_t> audioPeriodsPlayed{0};
  std::atomic<uint32_t> audioUnderruns{0};
  std::atomic<uint32_t> audioDecodeErrors{0};
  std::atomic<uint32_t> audioRefused{0};
  // 1 from a successful login until the connection ends.
  std::atomic<int32_t> wsConnected{0};
  std::atomic<uint8_t> RemoteBlocked{0};
  // 0 Local, 1 Remote.
  std::atomic<uint8_t> remoteMode{0};

  // The client's socket: -1 before the first connection, 0 after it ends.
  // The server thread changes it, and closes the socket, only while it
  // holds wsMutex, so that no sender writes to a number the system has
  // handed to the next connection.
  std::atomic<int32_t> wsClientFD{-1};
  // The socket-write lock: every frame to the client is written whole
  // under it (remote/senders.h).
  std::mutex wsMutex;
  // The last command word from the client; the server thread's alone.
  char remoteCmd[kRemoteCmdSize] = {};

  // What the server shows of itself: the port it listens on (0 while it
  // does not), the client's address while one is connected, the frames
  // by tag, the frames dropped because the socket stayed busy, and the
  // refused logins since start-up.
  std::atomic<int32_t> listenPort{0};
  SharedText<48> clientAddr;
  std::array<std::atomic<uint32_t>, kRemoteTags> framesIn{};
  std::array<std::atomic<uint32_t>, kRemoteTags> framesOut{};
  std::atomic<uint32_t> framesDropped{0};
  std::atomic<uint32_t> refusedLogins{0};
  // Refused logins in a row; each doubles the wait before the next login
  // is answered. The server thread's alone.
  int32_t refusedInRow = 0;
  int64_t nextLoginAtMs = 0;
  // The empty pass phrase has been logged (once, until one is set).
  bool emptyPassTold = false;
};

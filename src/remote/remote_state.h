// Remote operation: server settings, audio parameters and codecs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/shared_text.h"

struct OpusEncoder;
struct OpusDecoder;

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
  std::atomic<int32_t> AudioBuffers{0};
  std::atomic<int32_t> encBitrate{0};
  std::atomic<int32_t> decCompress{0};
  OpusEncoder* opusEncoder = nullptr;
  OpusDecoder* opusDecoder = nullptr;
  // 1 from a successful login until the connection ends.
  std::atomic<int32_t> wsConnected{0};
  std::atomic<uint8_t> RemoteBlocked{0};
  // 0 Local, 1 Remote.
  std::atomic<uint8_t> remoteMode{0};
};

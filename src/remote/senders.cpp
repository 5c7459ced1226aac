#include "remote/senders.h"

#include <opus/opus.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/works.h"
#include "platform/platform.h"
#include "remote/frame_bytes.h"

namespace {

constexpr int kLockTries = 10;
// The largest audio chunk: 20 ms at 48 kHz, one slot of the playback ring.
constexpr int kMaxAudioFrames = 960;
constexpr int kAudioBytesMax = kMaxAudioFrames * 4;

// Waits 10 µs, then tries the socket-write lock up to 10 times, 1 ms apart.
// Returns the number of tries taken, or 0 when the lock stayed busy.
int lockSocket(Works& w) {
  std::this_thread::sleep_for(std::chrono::microseconds(10));
  for (int tries = 1; tries <= kLockTries; ++tries) {
    if (w.remote.wsMutex.try_lock()) return tries;
    sleepMs(1);
  }
  return 0;
}

// Writes the whole frame; the caller holds the lock. A frame that does not
// go out whole would leave the client reading the rest of the stream out of
// step, so the connection is shut down: the server thread sees it end.
bool writeFrame(Works& w, RemoteTag tag, const uint8_t* frame, size_t n) {
  const int fd = w.remote.wsClientFD;
  if (w.remote.wsConnected == 0 || fd <= 0) return false;
  size_t done = 0;
  while (done < n) {
    ssize_t rc = send(fd, frame + done, n - done, MSG_NOSIGNAL);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) {
      shutdown(fd, SHUT_RDWR);
      return false;
    }
    done += static_cast<size_t>(rc);
  }
  ++w.remote.framesOut[tag];
  return true;
}

// The common send: lock, write one frame, unlock. `busy` is the message
// logged when the lock stays busy; the echoes add the result and the tries.
bool sendLocked(Works& w, RemoteTag tag, const uint8_t* frame, size_t n, const char* busy,
                bool withTries = false) {
  if (lockSocket(w) == 0) {
    ++w.remote.framesDropped;
    if (withTries)
      logError("%s %d %d", busy, EBUSY, kLockTries);
    else
      logError("%s", busy);
    return false;
  }
  bool ok = writeFrame(w, tag, frame, n);
  w.remote.wsMutex.unlock();
  return ok;
}

// A short frame: 0x82, data + 2, the tag, the data (at most 123 bytes).
void sendShort(Works& w, RemoteTag tag, const char* name, const void* data, int count,
               const char* busy) {
  if (w.remote.wsConnected == 0) return;
  if (count < 0 || count > kShortFrameData) {
    logError("remote %s frame of %d bytes dropped: a frame holds %d", name, count, kShortFrameData);
    return;
  }
  uint8_t frame[2 + 2 + kShortFrameData];
  const int n = putShortHeader(frame, name, count);
  if (count > 0) std::memcpy(frame + n, data, static_cast<size_t>(count));
  sendLocked(w, tag, frame, static_cast<size_t>(n + count), busy);
}

}  // namespace

void sendWebSockSerParFrame(Works& w, const uint8_t* data, int count) {
  sendShort(w, kTagPA, "PA", data, count, "mutex cannot be locked c");
}

void sendWebSockStatusFrame(Works& w, const char* data, int count) {
  sendShort(w, kTagST, "ST", data, count, "mutex cannot be locked d");
}

void sendWebSockCatFrame(Works& w, const char* text, int count) {
  if (w.remote.wsConnected == 0) return;
  if (count > kShortFrameData) {
    // Whole CAT commands only: the client acts on each ';'.
    const char* end = static_cast<const char*>(memrchr(text, ';', kShortFrameData));
    if (end == nullptr) {
      logError("remote CA frame of %d bytes without ';' in its first %d dropped", count,
               kShortFrameData);
      return;
    }
    logError("remote CA frame of %d bytes cut to %d", count, static_cast<int>(end - text + 1));
    count = static_cast<int>(end - text + 1);
  }
  sendShort(w, kTagCA, "CA", text, count, "mutex cannot be locked e");
}

void sendWebSockSerSpectrFrame(Works& w, const uint8_t* bytes, int total) {
  if (w.remote.wsConnected == 0 || bytes == nullptr || total <= 0) return;
  uint8_t frame[kSpectrumFrameLen];
  putExtendedHeader(frame, "SP", kSpectrumFrameLen - 4);
  putBig32(frame + 6, static_cast<uint32_t>(total));
  for (int offset = 0; offset < total; offset += kSpectrumChunk) {
    std::this_thread::sleep_for(std::chrono::microseconds(10));
    putBig32(frame + 10, static_cast<uint32_t>(offset));
    const int n = std::min(kSpectrumChunk, total - offset);
    std::memcpy(frame + 14, bytes + offset, static_cast<size_t>(n));
    std::memset(frame + 14 + n, 0, static_cast<size_t>(kSpectrumChunk - n));
    if (lockSocket(w) == 0) {
      ++w.remote.framesDropped;
      logError("mutex cannot be locked a");
      continue;
    }
    bool ok = writeFrame(w, kTagSP, frame, sizeof frame);
    w.remote.wsMutex.unlock();
    if (!ok) return;
  }
}

void sendWebSockHebFrame(Works& w, const uint8_t* echo, int count) {
  if (w.remote.wsConnected == 0) return;
  uint8_t frame[22];
  const int n = putShortHeader(frame, "HB", 16);
  struct timeval now {};
  gettimeofday(&now, nullptr);
  putBig32(frame + n, static_cast<uint32_t>(now.tv_sec));
  putBig32(frame + n + 4, static_cast<uint32_t>(now.tv_usec));
  std::memset(frame + n + 8, 0, 8);
  if (echo != nullptr && count > 0)
    std::memcpy(frame + n + 8, echo, static_cast<size_t>(std::min(count, 8)));
  sendLocked(w, kTagHB, frame, static_cast<size_t>(n + 16), "mutex cannot be locked hebframe",
             true);
}

void sendWebSockCfgFrame(Works& w, const uint8_t* bytes, int count) {
  if (w.remote.wsConnected == 0) return;
  uint8_t frame[22];
  const int n = putShortHeader(frame, "CF", 18);
  std::memset(frame + n, 0, 18);
  if (bytes != nullptr && count > 0)
    std::memcpy(frame + n, bytes, static_cast<size_t>(std::min(count, 18)));
  sendLocked(w, kTagCF, frame, static_cast<size_t>(n + 18), "mutex cannot be locked cfgframe",
             true);
}

void sendWebSockAudioFrame(Works& w, const uint8_t* pcm, int frames) {
  if (w.remote.wsConnected == 0 || pcm == nullptr) return;
  if (frames <= 0 || frames > kMaxAudioFrames) {
    logError("audio chunk of %d frames not sent: at most %d", frames, kMaxAudioFrames);
    return;
  }
  const int raw = frames * 4;
  uint8_t frame[4 + 2 + kAudioBytesMax];
  if (lockSocket(w) == 0) {
    ++w.remote.framesDropped;
    logError("mutex cannot be locked h");
    return;
  }
  int length = raw;
  if (w.remote.encBitrate == 0 || w.remote.opusEncoder == nullptr) {
    std::memcpy(frame + 6, pcm, static_cast<size_t>(raw));
  } else {
    opus_int16 samples[kMaxAudioFrames * 2];
    for (int i = 0; i < frames * 2; ++i)
      samples[i] = static_cast<opus_int16>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    length = opus_encode(w.remote.opusEncoder, samples, frames, frame + 6, raw);
    if (length < 0) trace("encode failed: %s\n", opus_strerror(length));
  }
  if (length > 0) {
    putExtendedHeader(frame, "SO", length + 2);
    if (!writeFrame(w, kTagSO, frame, static_cast<size_t>(length + 6)))
      logError("rc(%d) != length+6(%d)", -1, length + 6);
  }
  w.remote.wsMutex.unlock();
}

#include "remote/frame_router.h"

#include <opus/opus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/works.h"
#include "links/cat_relay.h"
#include "platform/platform.h"
#include "remote/command_words.h"
#include "remote/frame_bytes.h"
#include "remote/login.h"
#include "remote/play_ring.h"
#include "remote/senders.h"

namespace {

// Bounds of the client's audio configuration: a chunk is at most one slot
// of the playback ring (960 frames, 20 ms), and the buffering stays within
// the ring's 200 slots.
constexpr int64_t kMaxChunkFrames = 960;
// "CF": 2 bytes not used, five 32-bit numbers; the echo is the 18 bytes
// after the tag.
constexpr int kConfigLength = 2 + 5 * 4;
constexpr int kConfigEcho = 18;

// Writes all `n` bytes to a port; 0 or the error number.
int writeAll(int fd, const uint8_t* p, int n) {
  while (n > 0) {
    ssize_t rc = write(fd, p, static_cast<size_t>(n));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return rc < 0 ? errno : EIO;
    p += rc;
    n -= static_cast<int>(rc);
  }
  return 0;
}

RemoteTag tagOf(const uint8_t* t) {
  static const struct {
    const char* name;
    RemoteTag tag;
  } kTags[] = {{"CA", kTagCA}, {"ST", kTagST}, {"HB", kTagHB}, {"CF", kTagCF},
               {"SC", kTagSC}, {"PA", kTagPA}, {"SO", kTagSO}, {"SP", kTagSP}};
  for (const auto& k : kTags)
    if (std::memcmp(t, k.name, 2) == 0) return k.tag;
  return kTagOther;
}

bool login(Works& w, ClientSession& s, const ClientFrame& f) {
  ++w.remote.framesIn[kTagLogin];
  s.isFirst = 2;
  if (!CheckLogin(w, s.peer, f.buf + f.payload, f.length)) return false;
  w.remote.wsConnected = 1;
  sleepMs(1);
  ResetPlaybackRing(w);
  logInfo("Receiving data");
  return true;
}

// "CF": the audio settings; refused whole when one is out of bounds.
bool configure(Works& w, const uint8_t* data, int n) {
  if (n < kConfigLength) {
    logError("remote CF frame of %d bytes too short for its five numbers, connection ended", n);
    return false;
  }
  int32_t v[5];
  for (int i = 0; i < 5; ++i) v[i] = static_cast<int32_t>(getBig32(data + 2 + 4 * i));
  const int64_t capture = int64_t{v[2]} * 120 / 2500;
  const int64_t playback = int64_t{v[3]} * 120 / 2500;
  if (capture < 1 || capture > kMaxChunkFrames || playback < 1 || playback > kMaxChunkFrames ||
      v[4] < 0 || v[4] >= kPlaySlots) {
    logError(
        "remote CF refused: chunks of %lld and %lld frames (1 to %lld), buffering %d (0 to %d)",
        static_cast<long long>(capture), static_cast<long long>(playback),
        static_cast<long long>(kMaxChunkFrames), v[4], kPlaySlots - 1);
    return true;
  }
  RemoteState& r = w.remote;
  r.encBitrate = v[0];
  if (r.opusEncoder != nullptr) {
    // The capture thread encodes under the socket-write lock.
    std::lock_guard<std::mutex> lock(r.wsMutex);
    int rc = opus_encoder_ctl(r.opusEncoder, OPUS_SET_BITRATE(v[0]));
    if (rc != OPUS_OK) logError("failed to set bitrate: %s", opus_strerror(rc));
  }
  r.decCompress = v[1];
  r.captureFrames = static_cast<int32_t>(capture);
  r.playbackFrames = static_cast<int32_t>(playback);
  if (v[4] != r.bufferingRatio) {
    // A client sets its buffering before its first audio: the prefill not
    // yet done is the new one, and nothing is left to re-centre. Once
    // playing, the reader re-centres the writer at its next wrap.
    if (r.playStarted == 0) {
      r.playPrefill = -v[4];
    } else {
      r.bufferingChanged = 1;
    }
    r.bufferingRatio = v[4];
  }
  sendWebSockCfgFrame(w, data, kConfigEcho);
  return true;
}

// "CA": CAT text to the transceiver, unless it is the keep-alive "XX;".
bool toCat(Works& w, ClientSession& s, const uint8_t* data, int n) {
  if (n >= 3 && std::memcmp(data, "XX;", 3) == 0) return true;
  const int fd = w.trx.catFD;
  if (fd <= 0) {
    if (!s.toldNoCatPort) logError("remote CAT text dropped: the CAT port is not open");
    s.toldNoCatPort = true;
    return true;
  }
  if (int err = writeAll(fd, data, n); err != 0) {
    logError("TCP read Error 7a %d", err);
    ExitCAT(w);
    return false;
  }
  return true;
}

// "SC" and "PA": commands for the transceiver's EXT IO port.
bool toExtIo(Works& w, const uint8_t* data, int n, const char* failure) {
  const int fd = w.trx.serFD;
  if (fd <= 0) return true;
  if (int err = writeAll(fd, data, n); err != 0) {
    logError(failure, err);
    return false;
  }
  return true;
}

bool binaryShort(Works& w, ClientSession& s, const uint8_t* frame, int length) {
  const RemoteTag tag = tagOf(frame);
  const uint8_t* data = frame + 2;
  const int n = length - 2;
  ++w.remote.framesIn[tag];
  switch (tag) {
    case kTagCA:
      return toCat(w, s, data, n);
    case kTagST:
      std::memset(w.remote.remoteCmd, 0, sizeof w.remote.remoteCmd);
      std::memcpy(w.remote.remoteCmd, data, static_cast<size_t>(n));
      dispStat(w);
      return true;
    case kTagHB:
      sendWebSockHebFrame(w, data, n < 8 ? n : 8);
      return true;
    case kTagCF:
      return configure(w, data, n);
    case kTagSC:
      return toExtIo(w, data, n, "TCP read Error 7a %d");
    case kTagPA: {
      char shown[kRemoteCmdSize] = {};
      std::memcpy(shown, data, static_cast<size_t>(n));
      trace("S BUFFER WEB SERVER : %s\n", shown);
      return toExtIo(w, data, n, "TCP read Error 8a %d");
    }
    default:
      logError("wrong message type: %x", 0x82);
      return true;
  }
}

}  // namespace

bool RouteClientFrame(Works& w, ClientSession& s, ClientFrame& f) {
  const uint8_t* p = f.buf + f.payload;
  if (s.isFirst == 1) {
    if (f.form == FrameForm::kTextShort) return login(w, s, f);
    // Nothing acts before the login; the deadline ends a client that never
    // gives one.
    ++w.remote.framesIn[kTagOther];
    if (!s.toldEarlyFrame) logError("remote client %s: frame before its login ignored", s.peer);
    s.toldEarlyFrame = true;
    if (steadyMs() < s.loginDeadlineMs) return true;
    logError("remote client %s did not log in in time, connection ended", s.peer);
    return false;
  }
  switch (f.form) {
    case FrameForm::kTextShort:
      if (f.length >= 2 && p[0] == 'X' && p[1] == 'Y') {
        // Two five-digit numbers the server has no use for.
        ++w.remote.framesIn[kTagXY];
      } else {
        ++w.remote.framesIn[kTagOther];
      }
      return true;
    case FrameForm::kBinaryShort:
      return binaryShort(w, s, p, f.length);
    case FrameForm::kBinary16: {
      const RemoteTag tag = tagOf(p);
      ++w.remote.framesIn[tag];
      if (tag == kTagSO) {
        AcceptAudioFrame(w, p + 2, f.length - 2);
      } else if (tag != kTagSP) {
        logError("wrong message type: %x", f.buf[0]);
      }
      return true;
    }
    case FrameForm::kText16:
    case FrameForm::kLong32:
      ++w.remote.framesIn[kTagOther];
      return true;
    case FrameForm::kWrongType:
      ++w.remote.framesIn[kTagOther];
      logError("wrong message type: %x", f.buf[0]);
      return true;
  }
  return true;
}

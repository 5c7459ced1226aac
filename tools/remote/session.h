// One operator's link to an amplifier: connect, handshake, login, then the
// frames both ways, with a heartbeat every few hundred milliseconds (the
// amplifier drops a client that stays silent for 0.9 s) whose echo gives
// the round trip. It tells a refused login, a lost connection and an
// amplifier that cannot be reached apart, and connects again with a
// growing pause. Events come on the session's own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sp_assembly.h"
#include "status_text.h"

namespace remote_client {

enum class LinkState {
  kConnecting,
  kLoggedIn,
  kRefused,      // the amplifier closed the connection at the login
  kLost,         // the connection ended after the login
  kUnreachable,  // no TCP connection to the amplifier
  kHandshakeFailed,
  kStopped,
};
const char* LinkStateName(LinkState s);

struct SessionOptions {
  std::string host = "127.0.0.1";
  int port = 6666;
  std::string passphrase;
  int heartbeatMs = 300;
  int firstPauseMs = 1000;  // before the first attempt again, doubled each time
  int longestPauseMs = 30000;
  int connectTimeoutMs = 5000;
  // The amplifier serves one client: a second waits for the first to go.
  int handshakeTimeoutMs = 15000;
  // A refused login waits on the amplifier before it is told.
  int loginTimeoutMs = 60000;
  // After a refused login: try again (the amplifier makes each refusal in a
  // row wait longer) or wait for reconnect().
  bool retryRefused = false;
};

// The audio settings of a "CF" frame.
struct AudioConfig {
  int32_t encBitrate = 32000;   // the amplifier's audio to us: 0 raw PCM, else Opus at this rate
  int32_t decCompress = 1;      // our audio to the amplifier: 0 raw PCM, else Opus
  int32_t captureUs = 20000;    // the amplifier's chunk, microseconds
  int32_t playbackUs = 20000;   // our chunk, microseconds
  int32_t bufferingRatio = 10;  // chunks (below 200) the amplifier holds back against jitter
};
// The 22 bytes after the tag: 2 unused, then the five numbers, big-endian.
std::string EncodeAudioConfig(const AudioConfig& c);
// The amplifier's echo: the 18 bytes after the tag it was sent, so the
// first four numbers (`bufferingRatio` comes back as -1).
bool DecodeAudioConfigEcho(const std::string& data, AudioConfig& c);

struct SessionEvents {
  std::function<void(LinkState, const std::string& why)> link;
  std::function<void(const AmpStatus&, const std::string& raw)> status;
  std::function<void(double rttMs)> heartbeat;
  std::function<void(const std::vector<uint8_t>&)> spectrum;
  std::function<void(const std::string&)> parameters;
  std::function<void(const std::string&)> cat;
  std::function<void(const std::string&)> audio;
  std::function<void(const AudioConfig&)> audioConfig;
};

struct SessionStats {
  LinkState state = LinkState::kStopped;
  std::string why;
  double rttMs = -1, rttMinMs = -1, rttMaxMs = -1, rttMeanMs = -1;
  uint64_t heartbeats = 0;
  int logins = 0;
  std::map<std::string, uint64_t> framesIn, framesOut;
};

class RemoteSession {
 public:
  RemoteSession(SessionOptions options, SessionEvents events);
  ~RemoteSession();
  RemoteSession(const RemoteSession&) = delete;
  RemoteSession& operator=(const RemoteSession&) = delete;

  void start();
  void stop();
  // Connects again at once (after a refused login, or to cut a pause short).
  void reconnect();

  // Each is false when no amplifier is logged in or the frame cannot be
  // sent (too long for its form).
  bool sendCommand(const std::string& word);  // "ST"
  bool sendCat(const std::string& text);      // "CA", at most 123 bytes
  bool sendAudio(const std::string& data);    // "SO", 16-bit form
  // Sent now when logged in, and again after each login.
  void setAudioConfig(const AudioConfig& c);
  AudioConfig audioConfig() const;

  SessionStats stats() const;
  // Waits up to `ms` for a login; whether one is in place.
  bool awaitLogin(int ms);

 private:
  enum class Ending { kRefused, kLost, kStopped };
  void run();
  bool handshake(int fd, std::string& why);
  Ending serve(int fd);
  void handle(const std::string& tag, const std::string& data, bool& loggedIn);
  bool sendFrame(const std::string& tag, const std::string& bytes);
  void setState(LinkState s, const std::string& why);
  void pause(int ms);

  const SessionOptions options_;
  const SessionEvents events_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex m_;
  std::condition_variable wake_;
  std::condition_variable changed_;
  bool reconnectNow_ = false;
  int fd_ = -1;  // while logged in (or logging in), for the writers
  bool loggedIn_ = false;
  std::mutex writeMutex_;
  AudioConfig config_;
  bool configSet_ = false;
  SessionStats stats_;
  double rttSum_ = 0;
  // Read on the session thread only.
  SpectrumChunks chunks_;
};

}  // namespace remote_client

/*
 * Runs the client's link to the amplifier on one thread. run() connects, does the opening
 * handshake and hands over to serve(), which sends the login, reads frames and sends heartbeats
 * until the link ends. run() then reconnects after a doubling pause. handle() turns incoming
 * frames into SessionEvents callbacks and statistics, while other threads send through
 * sendFrame(). m_ guards the shared state (fd_, loggedIn_, stats_, config_). writeMutex_
 * serialises sends and the socket's close, and is taken before m_ wherever both are held.
 */
#include "session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "frame_codec.h"
#include "handshake.h"
#include "pc_seam.h"
#include "remote/frame_bytes.h"

namespace remote_client {

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// Milliseconds to `end`, never negative, so the result can be passed to poll() as a timeout.
int msLeft(Clock::time_point end) {
  auto d = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return d < 0 ? 0 : static_cast<int>(d);
}

bool sendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A send that times out under
    // SO_SNDTIMEO returns -1 and fails the whole write.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A TCP connection to host:port within `ms`; -1 with `why` otherwise.
int connectTo(const std::string& host, int port, int ms, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    why = "cannot find " + host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int e = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      e = errno;
      if (e == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // Each address gets the full `ms`, so a host with several addresses can take several times
        // as long.
        int r = poll(&p, 1, ms);
        socklen_t len = sizeof e;
        if (r <= 0)
          e = ETIMEDOUT;
        else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len) != 0)
          e = errno;
      }
    }
    if (e == 0) break;
    // why ends up holding the failure of the last address tried.
    why = host + ":" + service + ": " + std::strerror(e);
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) return -1;
  // Blocking from here on, with a bound on each write.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Two seconds bounds each blocking send; reads wait in poll() instead.
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return fd;
}

}  // namespace

const char* LinkStateName(LinkState s) {
  switch (s) {
    case LinkState::kConnecting:
      return "connecting";
    case LinkState::kLoggedIn:
      return "logged_in";
    case LinkState::kRefused:
      return "refused";
    case LinkState::kLost:
      return "lost";
    case LinkState::kUnreachable:
      return "unreachable";
    case LinkState::kHandshakeFailed:
      return "handshake_failed";
    case LinkState::kStopped:
      return "stopped";
  }
  return "?";
}

std::string EncodeAudioConfig(const AudioConfig& c) {
  uint8_t b[22] = {};
  const int32_t v[5] = {c.encBitrate, c.decCompress, c.captureUs, c.playbackUs, c.bufferingRatio};
  // Two zero bytes, then the five values as big-endian 32-bit words at offsets 2, 6, 10, 14 and
  // 18, for 22 bytes in all.
  for (int i = 0; i < 5; ++i) putBig32(b + 2 + 4 * i, static_cast<uint32_t>(v[i]));
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

bool DecodeAudioConfigEcho(const std::string& data, AudioConfig& c) {
  if (data.size() != 18) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + 2;
  int32_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = static_cast<int32_t>(getBig32(p + 4 * i));
  // The echo holds four values after two skipped bytes, 18 bytes in all; bufferingRatio is not in
  // it and comes back as -1.
  c = {v[0], v[1], v[2], v[3], -1};
  return true;
}

RemoteSession::RemoteSession(SessionOptions options, SessionEvents events)
    : options_(std::move(options)), events_(std::move(events)) {}

RemoteSession::~RemoteSession() { stop(); }

void RemoteSession::start() {
  // A second start() while the thread runs does nothing.
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void RemoteSession::stop() {
  stopping_ = true;
  wake_.notify_all();
  // Safe to call again, as the destructor does, because join is skipped once the thread is gone.
  if (thread_.joinable()) thread_.join();
}

void RemoteSession::reconnect() {
  std::lock_guard<std::mutex> lock(m_);
  reconnectNow_ = true;
  wake_.notify_all();
}

void RemoteSession::setState(LinkState s, const std::string& why) {
  // Told before anyone waiting for the new state goes on.
  if (events_.link) events_.link(s, why);
  {
    std::lock_guard<std::mutex> lock(m_);
    stats_.state = s;
    stats_.why = why;
    // logins counts every arrival at kLoggedIn, reconnects included.
    if (s == LinkState::kLoggedIn) ++stats_.logins;
  }
  changed_.notify_all();
}

void RemoteSession::pause(int ms) {
  std::unique_lock<std::mutex> lock(m_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms),
                 [this] { return stopping_ || reconnectNow_; });
  // A reconnect asked for during a session ends the next pause at once; the flag is then cleared.
  reconnectNow_ = false;
}

bool RemoteSession::awaitLogin(int ms) {
  std::unique_lock<std::mutex> lock(m_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] {
    // True only when handle() has set loggedIn_ and the state is kLoggedIn within `ms`; a stop
    // makes it false.
    return stopping_ || (loggedIn_ && stats_.state == LinkState::kLoggedIn);
  }) && !stopping_;
}

SessionStats RemoteSession::stats() const {
  std::lock_guard<std::mutex> lock(m_);
  return stats_;
}

AudioConfig RemoteSession::audioConfig() const {
  std::lock_guard<std::mutex> lock(m_);
  return config_;
}

void RemoteSession::run() {
  int pauseMs = options_.firstPauseMs;
  while (!stopping_) {
    setState(LinkState::kConnecting, options_.host + ":" + std::to_string(options_.port));
    std::string why;
    int fd = connectTo(options_.host, options_.port, options_.connectTimeoutMs, why);
    if (fd < 0) {
      setState(LinkState::kUnreachable, why);
    } else if (!handshake(fd, why)) {
      ::close(fd);
      setState(LinkState::kHandshakeFailed, why);
    } else {
      const Ending end = serve(fd);
      {
        std::lock_guard<std::mutex> lock(m_);
        loggedIn_ = false;
        // fd_ goes to -1 first, so new sendFrame() calls fail rather than use a descriptor about
        // to be closed.
        fd_ = -1;
      }
      {
        // No writer is between its check and its send once this is taken.
        std::lock_guard<std::mutex> lock(writeMutex_);
        ::close(fd);
      }
      // The break still passes through the kStopped report below.
      if (end == Ending::kStopped) break;
      if (end == Ending::kRefused) {
        setState(LinkState::kRefused,
                 "the amplifier closed the connection at the login: "
                 "the pass phrase was refused");
        if (!options_.retryRefused) {
          std::unique_lock<std::mutex> lock(m_);
          // Without retryRefused, a refused pass phrase is not tried again until reconnect() or
          // stop().
          wake_.wait(lock, [this] { return stopping_ || reconnectNow_; });
          reconnectNow_ = false;
          pauseMs = options_.firstPauseMs;
          continue;
        }
      } else {
        pauseMs = options_.firstPauseMs;
      }
    }
    if (stopping_) break;
    pause(pauseMs);
    // With firstPauseMs 1000 and longestPauseMs 5000, repeated failures wait 1000, 2000, 4000,
    // 5000 and 5000 ms. A served session that was not refused starts the series over.
    pauseMs = std::min(pauseMs * 2, options_.longestPauseMs);
  }
  setState(LinkState::kStopped, "");
}

bool RemoteSession::handshake(int fd, std::string& why) {
  const std::string key = NewClientKey();
  if (key.empty()) {
    why = "no random bytes for the handshake key";
    return false;
  }
  if (!sendAll(fd, HandshakeRequest(options_.host, key))) {
    why = std::string("the request could not be sent: ") + std::strerror(errno);
    return false;
  }
  // Byte by byte up to the empty line: the frames after it stay unread.
  std::string reply;
  const auto end = Clock::now() + std::chrono::milliseconds(options_.handshakeTimeoutMs);
  while (reply.size() < 4 || reply.compare(reply.size() - 4, 4, "\r\n\r\n") != 0) {
    if (stopping_) {
      why = "stopped";
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    // Polls at most 200 ms at a time, so stop() is noticed during a slow handshake.
    int r = poll(&p, 1, std::min(200, msLeft(end)));
    if (r == 0 && msLeft(end) == 0) {
      why = "no answer to the handshake (is another client connected?)";
      return false;
    }
    // A failed poll, as on a signal, simply polls again.
    if (r <= 0) continue;
    char c;
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n <= 0) {
      why = "the amplifier closed the connection during the handshake";
      return false;
    }
    reply += c;
    if (reply.size() > 4096) {
      why = "the handshake answer is over 4096 bytes";
      return false;
    }
  }
  return CheckHandshakeReply(reply, key, why);
}

RemoteSession::Ending RemoteSession::serve(int fd) {
  uint8_t mask[4];
  // Without random bytes a fixed mask is used rather than failing the login.
  if (!RandomBytes(mask, sizeof mask)) std::memset(mask, 0x5A, sizeof mask);
  if (!sendAll(fd, EncodeText(options_.passphrase, mask))) return Ending::kLost;
  {
    std::lock_guard<std::mutex> lock(m_);
    // fd_ is published only after the login is on the wire, so no other frame can go out before
    // it. Heartbeats also need it, since they go through sendFrame().
    fd_ = fd;
  }
  bool loggedIn = false;
  FrameDecoder decoder;
  const auto loginEnd = Clock::now() + std::chrono::milliseconds(options_.loginTimeoutMs);
  // The first heartbeat goes out on the first pass, right after the login.
  auto nextBeat = Clock::now();
  while (!stopping_) {
    if (Clock::now() >= nextBeat) {
      uint8_t b[8];
      const uint64_t sent = static_cast<uint64_t>(nowUs());
      // The send time, in steady-clock microseconds, as two big-endian 32-bit halves; handle()
      // reads it back from the echo's last 8 bytes.
      putBig32(b, static_cast<uint32_t>(sent >> 32));
      putBig32(b + 4, static_cast<uint32_t>(sent));
      if (!sendFrame("HB", EncodeShort("HB", std::string(reinterpret_cast<char*>(b), 8)))) {
        // Before the first frame comes in, a broken link is treated as a refused pass phrase.
        if (!loggedIn) return Ending::kRefused;
        setState(LinkState::kLost, "the heartbeat could not be sent");
        return Ending::kLost;
      }
      nextBeat = Clock::now() + std::chrono::milliseconds(options_.heartbeatMs);
    }
    if (!loggedIn && Clock::now() >= loginEnd) {
      setState(LinkState::kLost, "no answer to the login");
      return Ending::kLost;
    }
    pollfd p{fd, POLLIN, 0};
    // Waits until the next heartbeat is due, but at least 1 ms.
    int r = poll(&p, 1, std::max(1, msLeft(nextBeat)));
    if (r <= 0) continue;
    char buf[8192];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    AckPromptly(fd);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // An end before any frame has arrived counts as a refusal; run() reports that as the pass
      // phrase being refused.
      if (!loggedIn) return Ending::kRefused;
      setState(LinkState::kLost, n == 0 ? "the amplifier closed the connection"
                                        : std::string("read failed: ") + std::strerror(errno));
      return Ending::kLost;
    }
    decoder.feed(buf, static_cast<size_t>(n));
    Frame f;
    std::string why;
    // Every whole frame in the buffer is handled before the next read; a partial one waits in the
    // decoder.
    for (;;) {
      const FrameDecoder::Result got = decoder.next(f, why);
      if (got == FrameDecoder::Result::kNeedMore) break;
      if (got == FrameDecoder::Result::kBad) {
        setState(LinkState::kLost, "not a frame of the amplifier: " + why);
        return Ending::kLost;
      }
      handle(f.tag, f.data, loggedIn);
    }
  }
  return Ending::kStopped;
}

void RemoteSession::handle(const std::string& tag, const std::string& data, bool& loggedIn) {
  if (!loggedIn) {
    // Nothing comes before a good login: the first frame says it was one.
    loggedIn = true;
    AudioConfig c;
    bool sendConfig = false;
    {
      std::lock_guard<std::mutex> lock(m_);
      loggedIn_ = true;
      c = config_;
      // A configuration set before this login is sent right after it, on every login.
      sendConfig = configSet_;
    }
    setState(LinkState::kLoggedIn, "");
    if (sendConfig) sendFrame("CF", EncodeShort("CF", EncodeAudioConfig(c)));
  }
  {
    std::lock_guard<std::mutex> lock(m_);
    // Every tag is counted, including tags with no branch below.
    ++stats_.framesIn[tag];
  }
  if (tag == "ST") {
    AmpStatus s;
    DecodeStatus(data, s);
    if (events_.status) events_.status(s, data);
  } else if (tag == "HB") {
    if (data.size() != 16) return;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + 8;
    // For example, a send time of 1,000,000 µs read back at 1,012,500 µs gives an rtt of 12.5 ms.
    const uint64_t sent = (uint64_t{getBig32(p)} << 32) | getBig32(p + 4);
    const double rtt = static_cast<double>(nowUs() - static_cast<int64_t>(sent)) / 1000.0;
    if (rtt < 0 || rtt > 60000) return;  // not one of ours
    {
      std::lock_guard<std::mutex> lock(m_);
      ++stats_.heartbeats;
      rttSum_ += rtt;
      stats_.rttMs = rtt;
      stats_.rttMeanMs = rttSum_ / static_cast<double>(stats_.heartbeats);
      // A negative rttMinMs is taken to mean no minimum yet.
      if (stats_.rttMinMs < 0 || rtt < stats_.rttMinMs) stats_.rttMinMs = rtt;
      if (rtt > stats_.rttMaxMs) stats_.rttMaxMs = rtt;
    }
    if (events_.heartbeat) events_.heartbeat(rtt);
  } else if (tag == "SP") {
    std::vector<uint8_t> spectrum;
    std::string why;
    // SP data arrives in chunks, and the callback fires only when chunks_ reports a whole
    // spectrum.
    if (chunks_.add(data, spectrum, why) == SpectrumChunks::Result::kComplete && events_.spectrum)
      events_.spectrum(spectrum);
  } else if (tag == "PA") {
    if (events_.parameters) events_.parameters(data);
  } else if (tag == "CA") {
    if (events_.cat) events_.cat(data);
  } else if (tag == "SO") {
    if (events_.audio) events_.audio(data);
  } else if (tag == "CF") {
    AudioConfig c;
    if (DecodeAudioConfigEcho(data, c) && events_.audioConfig) events_.audioConfig(c);
  }
}

bool RemoteSession::sendFrame(const std::string& tag, const std::string& bytes) {
  // An empty result from an encoder means the payload did not fit; it fails here without touching
  // the socket.
  if (bytes.empty()) return false;
  // Held across the whole send, so frames from different threads never interleave and run() cannot
  // close the socket in the middle of a write.
  std::lock_guard<std::mutex> write(writeMutex_);
  int fd;
  {
    std::lock_guard<std::mutex> lock(m_);
    fd = fd_;
  }
  if (fd < 0 || !sendAll(fd, bytes)) return false;
  std::lock_guard<std::mutex> lock(m_);
  ++stats_.framesOut[tag];
  return true;
}

bool RemoteSession::sendCommand(const std::string& word) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!loggedIn_) return false;
  }
  // Words over 123 bytes make EncodeShort return empty, so the send fails.
  return sendFrame("ST", EncodeShort("ST", word));
}

bool RemoteSession::sendCat(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!loggedIn_) return false;
  }
  return sendFrame("CA", EncodeShort("CA", text));
}

bool RemoteSession::sendAudio(const std::string& data) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!loggedIn_) return false;
  }
  // More than 1018 bytes of samples (the 1020 of a long frame less the tag) makes the send fail.
  return sendFrame("SO", EncodeLong("SO", data));
}

void RemoteSession::setAudioConfig(const AudioConfig& c) {
  bool now;
  {
    std::lock_guard<std::mutex> lock(m_);
    config_ = c;
    // Stored even while logged out, so handle() sends it at the next login.
    configSet_ = true;
    now = loggedIn_;
  }
  if (now) sendFrame("CF", EncodeShort("CF", EncodeAudioConfig(c)));
}

}  // namespace remote_client

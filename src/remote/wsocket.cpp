#include "remote/wsocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/works.h"
#include "links/cat_relay.h"
#include "platform/platform.h"
#include "remote/frame_reader.h"
#include "remote/frame_router.h"
#include "remote/handshake.h"

namespace {

constexpr int kStartWaitMs = 2000;
// A client that sends nothing for 0.9 s is gone.
constexpr int kReceiveTimeoutUs = 900000;
// A client that takes no frame for this long is gone too: a sender holds
// the socket-write lock no longer.
constexpr int kSendTimeoutMs = 1000;
constexpr int kInterruptsMax = 10;
constexpr int kAcceptPollMs = 100;

// The client's socket as the frame reader reads it.
class SocketBytes : public ClientBytes {
 public:
  explicit SocketBytes(int fd) : fd_(fd) {}
  bool readExact(uint8_t* p, int n, int& error) override {
    int got = 0;
    int interrupted = 0;
    while (got < n) {
      const int64_t started = monotonicMs();
      ssize_t rc = recv(fd_, p + got, static_cast<size_t>(n - got), 0);
      if (rc > 0) {
        got += static_cast<int>(rc);
        interrupted = 0;
        continue;
      }
      error = rc < 0 ? errno : 0;
      if (rc < 0 && error == EINTR) {
        if (++interrupted > kInterruptsMax) {
          logError("TCP read Error 1b count exceeded %d", error);
          return false;
        }
        logError("TCP read Error 1b %d", error);
        sleepMs(10);
        continue;
      }
      if (rc == 0) {
        logError("TCP read Error 1a %d", error);
        trace("time= %f mSec rc=%d errno=%d\n", static_cast<double>(monotonicMs() - started),
              static_cast<int>(rc), error);
      }
      return false;
    }
    return true;
  }

 private:
  int fd_;
};

bool pauseWhileRunning(Works& w, int ms) {
  for (int waited = 0; waited < ms && w.proc.running != 0; waited += 100) sleepMs(100);
  return w.proc.running != 0;
}

void setTimeouts(int fd) {
  struct timeval rt {
    0, kReceiveTimeoutUs
  };
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &rt, sizeof rt);
  struct timeval st {
    kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000
  };
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &st, sizeof st);
  // Every frame is written whole, so nothing is gained by holding a small
  // one (a heartbeat's echo, a CAT reply) until the client acknowledges the
  // one before: that costs the client up to 40 ms.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Opens the listening socket; -1 (logged) when it cannot.
int listenOn(Works& w) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    logError("Socket open error %d", errno);
    return -1;
  }
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(plat::current().listenAddress());
  addr.sin_port = htons(static_cast<uint16_t>(w.remote.TcpPort.load()));
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    logError("Binding error %d", errno);
    close(fd);
    return -1;
  }
  if (listen(fd, 1) != 0) {
    logError("Listening error %d", errno);
    close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  w.remote.listenPort = ntohs(addr.sin_port);
  logInfo("Listening on port %d", w.remote.listenPort.load());
  return fd;
}

// The frames of one logged-in (or logging-in) client, until it goes.
void readFrames(Works& w, int fd, ClientSession& session) {
  SocketBytes in(fd);
  ClientFrame frame;
  while (w.proc.running != 0) {
    if (ReadClientFrame(in, frame) != FrameRead::kFrame) return;
    if (!RouteClientFrame(w, session, frame)) return;
  }
}

// Ends the connection: no sender writes to the socket once it is closed.
void endConnection(Works& w, int fd) {
  logInfo("TCP exiting");
  {
    std::lock_guard<std::mutex> lock(w.remote.wsMutex);
    w.remote.wsConnected = 0;
    w.remote.wsClientFD = 0;
    if (close(fd) != 0) logError("TCP close Error");
  }
  w.remote.clientAddr.set("");
  logInfo("TCP closed");
}

// Serves one client; false when the thread must end (the CAT port failed).
bool serve(Works& w, int fd, const sockaddr_in& peerAddr) {
  setTimeouts(fd);
  ClientSession session;
  if (inet_ntop(AF_INET, &peerAddr.sin_addr, session.peer, sizeof session.peer) == nullptr)
    copyText(session.peer, "?");
  logInfo("Connected by %s", session.peer);
  w.remote.clientAddr.set(session.peer);
  session.loginDeadlineMs = steadyMs() + kLoginDeadlineMs;

  char key[kClientKeyMax];
  if (!ReadHandshake(w, fd, session.loginDeadlineMs, key) || !SendHandshakeReply(fd, key)) {
    close(fd);
    w.remote.clientAddr.set("");
    pauseWhileRunning(w, 1000);
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(w.remote.wsMutex);
    w.remote.wsClientFD = fd;
  }
  readFrames(w, fd, session);
  endConnection(w, fd);

  // The transceiver goes back to receive when its operator goes.
  const int cat = w.trx.catFD;
  if (cat > 0 && write(cat, "RX;", 3) != 3) {
    logError("TCP CAT RX error %d", errno);
    ExitCAT(w);
    return false;
  }
  return true;
}

}  // namespace

void Wsocket(Works& w) {
  logInfo("Wsocket on port %d mode %c", static_cast<uint16_t>(w.remote.TcpPort.load()),
          static_cast<char>(w.setup->WebSocket));
  std::printf("wsocket\n");
  std::fflush(stdout);
  if (!pauseWhileRunning(w, kStartWaitMs)) return;
  const int listener = listenOn(w);
  if (listener < 0) return;
  while (w.proc.running != 0) {
    w.remote.wsConnected = 0;
    w.remote.playStarted = 0;
    // Real time, whatever the bench's clock: shutdown is seen within 0.1 s.
    struct pollfd ready {};
    ready.fd = listener;
    ready.events = POLLIN;
    if (poll(&ready, 1, kAcceptPollMs) <= 0) continue;
    struct sockaddr_in peer {};
    socklen_t len = sizeof peer;
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      logError("Accept-ing error %d", errno);
      break;
    }
    if (!serve(w, fd, peer)) break;
  }
  close(listener);
  w.remote.listenPort = 0;
}

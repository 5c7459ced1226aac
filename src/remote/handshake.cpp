/*
 * Reads the client's upgrade request one line at a time and answers it with a fixed 101 reply.
 * ReadHandshake counts lines rather than parsing them. Each line starting with one of the seven
 * prefixes adds one, and so does each line shorter than three bytes; reading stops at the eighth
 * count. The key line it keeps is what SendHandshakeReply turns into the accept line.
 */
#include "remote/handshake.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/works.h"
#include "platform/platform.h"
#include "remote/accept_key.h"
#include "remote/frame_router.h"

namespace {

constexpr const char* kRequestHeader[] = {
    "GET ",
    "Host: ",
    "Sec-WebSocket-Version: ",
    "Sec-WebSocket-Protocol: ",
    "Sec-WebSocket-Key: ",
    "Connection: keep-alive, Upgrade",
    "Upgrade: websocket",
};
constexpr const char* kKeyHeader = "Sec-WebSocket-Key: ";
constexpr int kHeaders = 7;
constexpr int kLineMax = 1023;
constexpr int kInterruptsMax = 10;

enum class Line { kComplete, kOverlong, kFailed, kInterrupted };

// Reads one line, byte by byte, so that nothing after the request is taken
// from the socket. A line longer than 1023 characters is read to its end
// and ignored.
Line readLine(int fd, char (&line)[kLineMax + 1], int& length, int& error) {
  length = 0;
  bool overlong = false;
  for (;;) {
    char c;
    const int64_t started = monotonicMs();
    // One byte per recv. With a receive time-out set, a time-out returns below 0 and becomes
    // kFailed; rc 0 (peer closed) fails with error 0.
    ssize_t rc = recv(fd, &c, 1, 0);
    if (rc == 1) {
      // Past 1023 characters, bytes are dropped but still consumed up to the newline, so
      // line[length] stays inside the 1024-byte array.
      if (length < kLineMax)
        line[length++] = c;
      else
        overlong = true;
      if (c == '\n') break;
      continue;
    }
    error = rc < 0 ? errno : 0;
    logError("TCP read error %d", error);
    trace("time= %f mSec rc=%d errno=%d\n", static_cast<double>(monotonicMs() - started),
          static_cast<int>(rc), error);
    if (rc < 0 && error == EINTR) return Line::kInterrupted;
    return Line::kFailed;
  }
  line[length] = '\0';
  return overlong ? Line::kOverlong : Line::kComplete;
}

bool sendLine(int fd, const char* text) {
  const size_t n = std::strlen(text);
  ssize_t rc = send(fd, text, n, MSG_NOSIGNAL);
  logInfo("%s", text);
  logInfo("sent %d bytes error %d", static_cast<int>(rc), rc < 0 ? errno : 0);
  return rc == static_cast<ssize_t>(n);
}

}  // namespace

bool ReadHandshake(Works& w, int fd, int64_t deadlineMs, char (&key)[kClientKeyMax]) {
  key[0] = '\0';
  int status = 0;
  int interrupted = 0;
  char line[kLineMax + 1];
  while (status < kHeaders + 1 && w.proc.running != 0) {
    sleepMs(10);
    int length = 0, error = 0;
    Line got = readLine(fd, line, length, error);
    if (got == Line::kInterrupted) {
      // Enough interruptions: answer with what came.
      if (++interrupted > kInterruptsMax) break;
      continue;
    }
    // The deadline is checked only after a complete line, so a client that never finishes a line
    // is ended by the socket's time-out instead.
    if (got == Line::kComplete && steadyMs() > deadlineMs) {
      logError("handshake not finished in time");
      got = Line::kFailed;
    }
    if (got == Line::kFailed) {
      std::printf("TCP read error 1b %d\n", error);
      std::fflush(stdout);
      return false;
    }
    // Any line read resets the count, so only more than ten interruptions in a row end the loop,
    // and the function then still returns true.
    interrupted = 0;
    if (got == Line::kOverlong) continue;
    logInfo("Received %d bytes %s", length, line);
    for (const char* prefix : kRequestHeader) {
      if (std::strncmp(line, prefix, std::strlen(prefix)) != 0) continue;
      // A prefix is matched only at the line's start, and the same header sent twice counts twice.
      ++status;
      trace("Caught %s go to status %d/%d\n", prefix, status, kHeaders);
    }
    if (std::strncmp(line, kKeyHeader, std::strlen(kKeyHeader)) == 0) {
      copyText(key, line + std::strlen(kKeyHeader));
      logInfo("Caught key %s", key);
      // The copied key still ends in "\r\n"; the two passes strip the '\n' and then the '\r'.
      for (int i = 0; i < 2; ++i) {
        size_t n = std::strlen(key);
        if (n > 0 && (key[n - 1] == '\r' || key[n - 1] == '\n')) key[n - 1] = '\0';
      }
      logInfo("Caught key %s", key);
    }
    // The length includes the line ending, so the blank line "\r\n" has length 2.
    if (length < 3) {
      ++status;
      logInfo("status advanced %d", status);
    }
  }
  // False only when w.proc.running has dropped to 0; an early stop after interruptions still
  // returns true.
  return w.proc.running != 0;
}

bool SendHandshakeReply(int fd, const char* key) {
  char accept[kAcceptValueLen + 1];
  if (!WsAcceptValue(key, accept)) {
    logError("the accept value cannot be computed");
    return false;
  }
  char acceptLine[64];
  std::snprintf(acceptLine, sizeof acceptLine, "Sec-WebSocket-Accept: %s\r\n", accept);
  const char* lines[] = {"HTTP/1.1 101 Switching Protocols\r\n", "Upgrade: websocket\r\n",
                         "Connection: Upgrade\r\n", acceptLine,
                         "Sec-WebSocket-Protocol: chat\r\n\r\n"};
  // Each line goes out in a single send with MSG_NOSIGNAL, so a closed peer gives an error rather
  // than SIGPIPE; a partial send counts as a failure.
  for (const char* l : lines)
    if (!sendLine(fd, l)) return false;
  return true;
}

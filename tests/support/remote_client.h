// A remote client written for the tests and the benchmark, apart from the
// server's own frame code: it speaks the handshake, the login and the
// frames byte by byte as a remote operator's program does, over a loopback
// socket.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class RemoteClient {
 public:
  // One frame from the server: its tag, the data after it, and its length
  // on the wire.
  struct Frame {
    std::string tag;
    std::string data;
    size_t wire = 0;
  };

  RemoteClient() = default;
  ~RemoteClient() { close(); }
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;

  bool connect(int port) {
    close();
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
  }
  int fd() const { return fd_; }

  // The seven headers and the empty line; `connection` replaces the
  // "Connection: keep-alive, Upgrade" line.
  bool sendRequest(const std::string& key,
                   const std::string& connection = "Connection: keep-alive, Upgrade") {
    return sendAll(
        "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Protocol: chat\r\nSec-WebSocket-Key: " +
        key + "\r\n" + connection + "\r\nUpgrade: websocket\r\n\r\n");
  }
  // The reply up to its empty line; empty when the server closed first or
  // said nothing within `ms`.
  std::string readReply(int ms = 10000) {
    while (pending_.find("\r\n\r\n") == std::string::npos)
      if (!fill(ms)) return {};
    size_t end = pending_.find("\r\n\r\n") + 4;
    std::string reply = pending_.substr(0, end);
    pending_.erase(0, end);
    return reply;
  }
  // The request with `key` and its reply; true on "101".
  bool handshake(const std::string& key = "dGhlIHNhbXBsZSBub25jZQ==") {
    return sendRequest(key) && readReply().rfind("HTTP/1.1 101 Switching Protocols\r\n", 0) == 0;
  }

  // A short text frame: 0x81, its length, a 4-byte key, the text masked.
  bool sendText(const std::string& text, uint32_t key = 0x5A1E3C07) {
    std::string f = {'\x81', static_cast<char>(text.size())};
    uint8_t k[4] = {static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16),
                    static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
    f.append(reinterpret_cast<const char*>(k), 4);
    for (size_t i = 0; i < text.size(); ++i) f += static_cast<char>(text[i] ^ k[i % 4]);
    return sendAll(f);
  }
  // A short binary frame: 0x82, tag and data length, the tag, the data.
  bool sendBinary(const std::string& tag, const std::string& data) {
    std::string f = {'\x82', static_cast<char>(tag.size() + data.size())};
    return sendAll(f + tag + data);
  }
  // A binary frame of the 16-bit form.
  bool sendBinary16(const std::string& tag, const std::string& data) {
    size_t n = tag.size() + data.size();
    std::string f = {'\x82', '\x7E', static_cast<char>(n >> 8), static_cast<char>(n & 0xff)};
    return sendAll(f + tag + data);
  }
  bool sendAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // The next frame; false when none came whole within `ms`.
  bool readFrame(Frame& out, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto left = [&] {
      auto d = end - std::chrono::steady_clock::now();
      return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    while (pending_.size() < 2)
      if (!fill(left())) return false;
    const uint8_t b0 = static_cast<uint8_t>(pending_[0]);
    const uint8_t b1 = static_cast<uint8_t>(pending_[1]);
    if (b0 != 0x82) return false;
    size_t header = 2, length = b1;
    if (b1 == 126) {
      while (pending_.size() < 4)
        if (!fill(left())) return false;
      header = 4;
      length = (static_cast<uint8_t>(pending_[2]) << 8) | static_cast<uint8_t>(pending_[3]);
    } else if (b1 > 126) {
      return false;
    }
    while (pending_.size() < header + length)
      if (!fill(left())) return false;
    out.tag = pending_.substr(header, 2);
    out.data = pending_.substr(header + 2, length - 2);
    out.wire = header + length;
    pending_.erase(0, header + length);
    return true;
  }
  // The next frame with `tag`, skipping others.
  bool readFrame(const std::string& tag, Frame& out, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (!readFrame(out, ms)) return false;
      if (out.tag == tag) return true;
    }
    return false;
  }
  // Waits up to `ms` for the server to close the connection; what it sent
  // meanwhile goes to `received`.
  bool closedWithin(int ms, std::string* received = nullptr) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      auto d = end - std::chrono::steady_clock::now();
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) break;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        if (received != nullptr) *received = pending_;
        return true;
      }
      pending_.append(buf, static_cast<size_t>(n));
    }
    if (received != nullptr) *received = pending_;
    return false;
  }

  static uint32_t big32(const std::string& s, size_t at) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  }
  static std::string big32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
  }

 private:
  // Reads what is there within `ms`; false on time-out or close.
  bool fill(int ms) {
    if (ms <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string pending_;
};

}  // namespace testing_support

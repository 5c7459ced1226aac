// A bare HTTP/1.1 client on one TCP connection to 127.0.0.1, for the tests
// that send what a browser never would: requests in pieces, huge heads,
// bursts of connections. The waits are guards against a hang, not
// measurements.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace testing_support {

class RawHttp {
 public:
  explicit RawHttp(int port);
  ~RawHttp();
  RawHttp(const RawHttp&) = delete;
  RawHttp& operator=(const RawHttp&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends all of `bytes`; false when the connection will not take them.
  bool send(const std::string& bytes);

  struct Response {
    int status = 0;  // 0: no whole response came
    std::string head;
    std::string body;
  };
  // Reads the next response (its body by Content-Length; an interim "100
  // Continue" is a response of its own); status 0 when the connection
  // closed or stayed silent for `guard` first.
  Response read(std::chrono::milliseconds guard = std::chrono::seconds(10));
  // Whether the server closes the connection (end of file or a reset)
  // within `guard`, after any bytes still on their way.
  bool closesWithin(std::chrono::milliseconds guard = std::chrono::seconds(10));
  // Segments TCP sent again on this connection (its handshake included).
  uint32_t retransmissions() const;

 private:
  // Waits for more bytes into buffer_; false on end, error or silence.
  bool fill(std::chrono::steady_clock::time_point until);

  int fd_ = -1;
  std::string buffer_;
};

// "GET path" with a Host line, kept alive.
std::string GetRequest(const std::string& path);

}  // namespace testing_support

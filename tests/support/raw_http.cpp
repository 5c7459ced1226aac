/*
 * Speaks HTTP over a plain loopback TCP socket, so a test controls the exact bytes sent and reads
 * the responses one at a time. Bytes received past one response stay in buffer_ for the next
 * read(). A failed connect leaves fd_ at -1, and every call then reports failure.
 */
#include "support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdlib>

namespace testing_support {

RawHttp::RawHttp(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawHttp::~RawHttp() {
  if (fd_ >= 0) close(fd_);
}

bool RawHttp::send(const std::string& bytes) {
  size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would end the test.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return fd_ >= 0;
}

bool RawHttp::fill(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  pollfd p{fd_, POLLIN, 0};
  // Waits only for the time left before the shared deadline, so read() as a whole keeps to its
  // guard.
  if (fd_ < 0 || left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
    return false;
  char buf[4096];
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  // Zero means the peer has closed.
  if (n <= 0) return false;
  buffer_.append(buf, size_t(n));
  return true;
}

RawHttp::Response RawHttp::read(std::chrono::milliseconds guard) {
  const auto until = std::chrono::steady_clock::now() + guard;
  Response r;
  size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
    if (!fill(until)) return r;
  const std::string head = buffer_.substr(0, end + 4);
  size_t length = 0;
  // The scan starts at the first line break, which skips the status line, and stops before the
  // closing blank line.
  for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();
       at = head.find("\r\n", at + 2)) {
    if (strncasecmp(head.c_str() + at + 2, "Content-Length:", 15) == 0)
      length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
  }
  while (buffer_.size() < head.size() + length)
    if (!fill(until)) return r;
  // Offset 9 passes "HTTP/1.1 ", so "HTTP/1.1 404 Not Found" gives 404.
  r.status = std::atoi(head.c_str() + 9);
  r.head = head;
  r.body = buffer_.substr(head.size(), length);
  buffer_.erase(0, head.size() + length);
  return r;
}

bool RawHttp::closesWithin(std::chrono::milliseconds guard) {
  const auto until = std::chrono::steady_clock::now() + guard;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
      return false;
    char buf[4096];
    // Data that arrives before the close is read and dropped; zero or an error counts as closed,
    // while the guard running out counts as not closed.
    if (recv(fd_, buf, sizeof buf, 0) <= 0) return true;
  }
}

uint32_t RawHttp::retransmissions() const {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (fd_ < 0 || getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return 0;
  // Also returns 0 when the socket is gone or the option is refused.
  return info.tcpi_total_retrans;
}

std::string GetRequest(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

}  // namespace testing_support

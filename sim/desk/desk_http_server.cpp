#include "desk/desk_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace sim {

namespace {

using namespace std::chrono_literals;

// A kept-alive connection serves this many requests, then closes (the
// Keep-Alive header says so).
constexpr size_t kMaxRequestsPerConnection = 100000;
// An answered connection that is closing reads and drops what the client
// still sends for this long (or this much), so that the client reads the
// answer before the connection goes: closing with unread bytes would reset
// it and could take the answer with it.
constexpr auto kLinger = 1000ms;
constexpr size_t kLingerBytes = 1024 * 1024;
// Connections refused for their number may linger too, up to this many.
constexpr size_t kRefusedLingering = 64;
// A machine out of descriptors is asked again after this long.
constexpr auto kAcceptPause = 100ms;
constexpr size_t kReadChunk = 16 * 1024;

const char* reasonOf(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Service Unavailable";
  }
}

// What a request's head says about the request.
struct Head {
  bool complete = false;
  bool tooLarge = false;
  size_t bytes = 0;  // the head with its blank line
  bool bad = false;  // a Content-Length that is not one number
  bool chunked = false;
  bool expectContinue = false;
  bool hasLength = false;
  uint64_t contentLength = 0;
  // Where "Accept-Encoding" lines start and end (their line feed included).
  std::vector<std::pair<size_t, size_t>> encodingLines;
};

bool sameName(const char* begin, const char* end, const char* name) {
  const size_t n = std::strlen(name);
  return size_t(end - begin) == n && strncasecmp(begin, name, n) == 0;
}

std::string trimmed(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
  return std::string(begin, end);
}

// `line` starts at byte `at` of the request; `end` is its line feed.
void readField(Head& h, size_t at, const char* line, const char* end) {
  const char* colon = static_cast<const char*>(std::memchr(line, ':', size_t(end - line)));
  if (colon == nullptr) return;
  const std::string value = trimmed(colon + 1, end);
  if (sameName(line, colon, "Accept-Encoding")) {
    h.encodingLines.emplace_back(at, at + size_t(end - line) + 1);
  } else if (sameName(line, colon, "Content-Length")) {
    uint64_t n = 0;
    bool digits = !value.empty() && value.size() <= 18;
    for (char ch : value) digits = digits && ch >= '0' && ch <= '9';
    if (digits) n = std::stoull(value);
    if (!digits || (h.hasLength && h.contentLength != n)) h.bad = true;
    h.hasLength = true;
    h.contentLength = n;
  } else if (sameName(line, colon, "Transfer-Encoding")) {
    h.chunked = true;
  } else if (sameName(line, colon, "Expect")) {
    h.expectContinue = strcasecmp(value.c_str(), "100-continue") == 0;
  }
}

// Reads the head as the library does: lines end in a line feed, the head
// with the first line that is a carriage return alone.
Head scanHead(const std::string& in, const DeskHttpLimits& limits) {
  Head h;
  size_t pos = 0;
  size_t lines = 0;
  for (;;) {
    const size_t feed = in.find('\n', pos);
    if (feed == std::string::npos) {
      h.tooLarge = in.size() > limits.maxHeadBytes;
      return h;
    }
    if (feed + 1 > limits.maxHeadBytes) {
      h.tooLarge = true;
      return h;
    }
    const bool blank = feed == pos + 1 && in[pos] == '\r';
    if (blank && lines > 0) {
      h.complete = true;
      h.bytes = feed + 1;
      return h;
    }
    // The first line is the request line; the rest are header fields.
    if (lines > 0) readField(h, pos, in.data() + pos, in.data() + feed);
    if (++lines > limits.maxHeaderLines + 1) {
      h.tooLarge = true;
      return h;
    }
    pos = feed + 1;
  }
}

void sendAll(int fd, const std::string& text) {
  // A short answer fits the socket's buffer; what does not go at once is
  // dropped with the connection.
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::string addressText(const sockaddr_storage& a, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  port = 0;
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  }
  return text;
}

// One request, as it arrived, for the library to read; the answer goes
// straight to the socket.
class RequestStream final : public httplib::Stream {
 public:
  // `continued`: the front has told the client to send its body already;
  // the library, seeing the request's Expect line, would tell it again.
  RequestStream(int fd, const char* data, size_t size, std::chrono::milliseconds writeTimeout,
                bool continued)
      : fd_(fd),
        data_(data),
        size_(size),
        writeMs_(static_cast<int>(writeTimeout.count())),
        continued_(continued) {}

  bool is_readable() const override { return pos_ < size_; }
  // A streamed answer goes on while the client is there and takes it.
  bool is_writable() const override { return waitWritable(true); }

  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, size_ - pos_);
    std::memcpy(ptr, data_ + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    static constexpr char kContinue[] = "HTTP/1.1 100 ";
    if (continued_ && size >= sizeof kContinue - 1 &&
        std::memcmp(ptr, kContinue, sizeof kContinue - 1) == 0) {
      continued_ = false;
      return static_cast<ssize_t>(size);
    }
    size_t done = 0;
    while (done < size) {
      ssize_t n = send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += size_t(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(false)) {
        continue;
      } else {
        return -1;
      }
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = addressText(a, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = addressText(a, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  bool waitWritable(bool clientStays) const {
    pollfd p{fd_, static_cast<short>(POLLOUT | (clientStays ? POLLRDHUP : 0)), 0};
    int r;
    do {
      r = poll(&p, 1, writeMs_);
    } while (r < 0 && errno == EINTR);
    if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    if (clientStays && (p.revents & POLLRDHUP) != 0) return false;
    return (p.revents & POLLOUT) != 0;
  }

  int fd_;
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
  int writeMs_;
  bool continued_;
};

}  // namespace

struct DeskHttpServer::Connection {
  int fd = -1;
  std::string in;         // bytes read and not yet answered
  size_t requestEnd = 0;  // bytes of `in` that make the request being answered
  bool started = false;   // a request has begun to arrive
  bool continued = false;
  bool closing = false;  // answered for the last time; drained until it closes
  bool peerClosed = false;
  bool watched = false;
  size_t drained = 0;
  uint64_t served = 0;
  Clock::time_point deadline{};
};

DeskHttpServer::DeskHttpServer(DeskHttpLimits limits) : limits_(limits) {
  // The library writes these into its Keep-Alive header and checks the
  // body's length itself as well.
  set_keep_alive_max_count(kMaxRequestsPerConnection);
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count());
  set_payload_max_length(limits.maxBodyBytes);
}

DeskHttpServer::~DeskHttpServer() { shutDown(); }

int DeskHttpServer::serveOn(int port) {
  shutDown();
  stopping_ = false;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return -1;
  // No port sharing: a second bench on the port must fail to bind.
  int yes = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event listenEvent{EPOLLIN, {.ptr = &listenFd_}};
  epoll_event wakeEvent{EPOLLIN, {.ptr = &wakeFd_}};
  if (port < 0 || port > 65535 ||
      ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listenFd_, SOMAXCONN) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || epollFd_ < 0 ||
      wakeFd_ < 0 || epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &listenEvent) != 0 ||
      epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wakeEvent) != 0) {
    for (int* fd : {&listenFd_, &epollFd_, &wakeFd_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    return -1;
  }
  // The library takes a streamed answer to end when its own listening
  // socket is gone.
  svr_sock_ = listenFd_;
  reader_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "desk-http");
    readLoop();
  });
  for (int i = 0; i < limits_.workers; ++i) {
    workers_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "desk-worker");
      workLoop();
    });
  }
  return ntohs(a.sin_port);
}

void DeskHttpServer::shutDown() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = true;
  }
  svr_sock_ = INVALID_SOCKET;
  ready_.notify_all();
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    ssize_t n = ::write(wakeFd_, &one, sizeof one);
    (void)n;
  }
  if (reader_.joinable()) reader_.join();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  for (std::deque<Connection*>* q : {&requests_, &returned_}) {
    for (Connection* c : *q) closeConnection(c);
    q->clear();
  }
  for (int* fd : {&listenFd_, &epollFd_, &wakeFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void DeskHttpServer::watch(Connection* c) {
  if (c->watched) return;
  epoll_event e{EPOLLIN | EPOLLRDHUP, {.ptr = c}};
  epoll_ctl(epollFd_, EPOLL_CTL_ADD, c->fd, &e);
  c->watched = true;
  reading_.push_back(c);
}

void DeskHttpServer::unwatch(Connection* c) {
  if (!c->watched) return;
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, c->fd, nullptr);
  c->watched = false;
  reading_.erase(std::find(reading_.begin(), reading_.end(), c));
}

void DeskHttpServer::closeConnection(Connection* c) {
  unwatch(c);
  ::close(c->fd);
  --open_;
  delete c;
}

void DeskHttpServer::linger(Connection* c) {
  ::shutdown(c->fd, SHUT_WR);
  c->closing = true;
  std::string().swap(c->in);
  c->deadline = Clock::now() + kLinger;
  watch(c);
}

void DeskHttpServer::refuse(Connection* c, int status, const char* message) {
  ++refusals_;
  const std::string body = std::string(message) + "\n";
  sendAll(c->fd, "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                     "\r\nContent-Type: text/plain\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  linger(c);
}

void DeskHttpServer::acceptAll() {
  for (;;) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        // Out of descriptors or memory: the waiting connections stay in
        // the backlog until some close.
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
        acceptPaused_ = true;
        acceptAgainAt_ = Clock::now() + kAcceptPause;
      }
      return;
    }
    // Every response goes out at once, not after the client's delayed
    // acknowledgement of the one before.
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto* c = new Connection;
    c->fd = fd;
    c->deadline = Clock::now() + limits_.idle;
    const size_t open = ++open_;
    if (open > limits_.maxConnections + kRefusedLingering) {
      ++refusals_;
      ::close(fd);
      --open_;
      delete c;
      continue;
    }
    watch(c);
    if (open > limits_.maxConnections) refuse(c, 503, "too many connections to the desk");
  }
}

void DeskHttpServer::readFrom(Connection* c) {
  // Enough for the largest request and the start of the next.
  const size_t cap = limits_.maxHeadBytes + limits_.maxBodyBytes + kReadChunk;
  char buf[kReadChunk];
  for (;;) {
    if (!c->closing && c->in.size() >= cap) break;
    ssize_t n = recv(c->fd, buf, sizeof buf, 0);
    if (n > 0) {
      if (c->closing) {
        c->drained += size_t(n);
        if (c->drained > kLingerBytes) {
          closeConnection(c);
          return;
        }
        continue;
      }
      if (!c->started) {
        c->started = true;
        c->deadline = Clock::now() + limits_.arrival;
      }
      c->in.append(buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The client has closed (or reset) its side: a request it sent in full
    // before is still answered.
    if (n < 0 || c->closing || c->in.empty()) {
      closeConnection(c);
      return;
    }
    c->peerClosed = true;
    examine(c);
    if (c->watched) closeConnection(c);
    return;
  }
  if (!c->closing) examine(c);
}

void DeskHttpServer::examine(Connection* c) {
  const Head h = scanHead(c->in, limits_);
  if (h.tooLarge) return refuse(c, 431, "the request's header lines are too many or too long");
  if (!h.complete) return;
  if (h.bad) return refuse(c, 400, "Content-Length must be one number");
  if (h.chunked) return refuse(c, 411, "send the body with a Content-Length");
  if (h.contentLength > limits_.maxBodyBytes) return refuse(c, 413, "the body is too large");
  size_t need = h.bytes + static_cast<size_t>(h.contentLength);
  if (c->in.size() < need) {
    if (h.expectContinue && !c->continued) {
      sendAll(c->fd, "HTTP/1.1 100 Continue\r\n\r\n");
      c->continued = true;
    }
    return;
  }
  // The desk answers on the loopback: compressing an answer (the library
  // takes Brotli at its slowest, best quality) cost more processor than the
  // rest of the bench at rest and saves nothing on a local link, so the
  // library never learns that the client would take it.
  for (auto it = h.encodingLines.rbegin(); it != h.encodingLines.rend(); ++it) {
    c->in.erase(it->first, it->second - it->first);
    need -= it->second - it->first;
  }
  c->requestEnd = need;
  unwatch(c);
  {
    std::lock_guard<std::mutex> lock(m_);
    requests_.push_back(c);
  }
  ready_.notify_one();
}

void DeskHttpServer::expire(Clock::time_point now) {
  const std::vector<Connection*> due = [&] {
    std::vector<Connection*> v;
    for (Connection* c : reading_)
      if (c->deadline <= now) v.push_back(c);
    return v;
  }();
  for (Connection* c : due) {
    if (c->started && !c->closing)
      refuse(c, 408, "the request did not arrive in time");
    else
      closeConnection(c);
  }
}

int DeskHttpServer::waitMs(Clock::time_point now) const {
  Clock::time_point next = Clock::time_point::max();
  for (const Connection* c : reading_) next = std::min(next, c->deadline);
  if (acceptPaused_) next = std::min(next, acceptAgainAt_);
  if (next == Clock::time_point::max()) return -1;
  if (next <= now) return 0;
  // Rounded up: a wake-up just before the deadline would find nothing due.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

void DeskHttpServer::readLoop() {
  epoll_event events[64];
  while (!stopping_) {
    Clock::time_point now = Clock::now();
    if (acceptPaused_ && now >= acceptAgainAt_) {
      epoll_event e{EPOLLIN, {.ptr = &listenFd_}};
      epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &e);
      acceptPaused_ = false;
      acceptAll();
    }
    const int n = epoll_wait(epollFd_, events, 64, waitMs(now));
    for (int i = 0; i < n && !stopping_; ++i) {
      void* what = events[i].data.ptr;
      if (what == &listenFd_) {
        acceptAll();
      } else if (what == &wakeFd_) {
        uint64_t count = 0;
        ssize_t got = ::read(wakeFd_, &count, sizeof count);
        (void)got;
        std::deque<Connection*> back;
        {
          std::lock_guard<std::mutex> lock(m_);
          back.swap(returned_);
        }
        for (Connection* c : back) {
          if (c->closing) {
            linger(c);
            continue;
          }
          // What came after the answered request is the next one.
          c->started = !c->in.empty();
          c->deadline = Clock::now() + (c->started ? limits_.arrival : limits_.idle);
          watch(c);
          examine(c);
        }
      } else {
        readFrom(static_cast<Connection*>(what));
      }
    }
    expire(Clock::now());
  }
  while (!reading_.empty()) closeConnection(reading_.back());
}

void DeskHttpServer::workLoop() {
  for (;;) {
    Connection* c = nullptr;
    {
      std::unique_lock<std::mutex> lock(m_);
      ready_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
      if (stopping_) return;
      c = requests_.front();
      requests_.pop_front();
    }
    serve(c);
  }
}

void DeskHttpServer::serve(Connection* c) {
  RequestStream stream(c->fd, c->in.data(), c->requestEnd, limits_.write, c->continued);
  const bool last = ++c->served >= kMaxRequestsPerConnection || c->peerClosed;
  bool closed = false;
  const bool ok = process_request(stream, last, closed, nullptr);
  if (c->peerClosed) {
    closeConnection(c);
    return;
  }
  if (!ok || closed || last) {
    c->closing = true;
  } else {
    c->in.erase(0, c->requestEnd);
    c->requestEnd = 0;
    c->continued = false;
  }
  {
    std::lock_guard<std::mutex> lock(m_);
    returned_.push_back(c);
  }
  uint64_t one = 1;
  ssize_t n = ::write(wakeFd_, &one, sizeof one);
  (void)n;
}

}  // namespace sim

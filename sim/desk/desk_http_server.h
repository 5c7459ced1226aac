// The desk's HTTP server: cpp-httplib's routes and responses behind a
// connection front of its own. The library as Debian 12 ships it (0.11)
// reads every connection on a worker of its pool, so that a client sending
// a byte a second holds a worker for as long as it likes, an idle
// kept-alive connection wakes its worker about 90 times a second, nothing
// bounds the number of header lines, and its listen backlog is 5: none of
// that is an option of the library. Here one thread accepts and reads every
// connection; a request goes to a worker only once it has arrived in full,
// within its bounds and its time, and the connection comes back to that
// thread between requests. The workers are left to requests that are ready
// to be answered.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct DeskHttpLimits {
  // The request line and the header lines together, and the header lines.
  size_t maxHeadBytes = 16 * 1024;
  size_t maxHeaderLines = 100;
  // The body (the API takes small JSON objects).
  size_t maxBodyBytes = 64 * 1024;
  // A request must arrive in full within this time of its first byte.
  std::chrono::milliseconds arrival{5000};
  // A kept-alive connection waits this long for its next request.
  std::chrono::milliseconds idle{5000};
  // A response that the client does not take within this time ends its
  // connection.
  std::chrono::milliseconds write{5000};
  // Connections open at once; one more is answered 503 and closed.
  size_t maxConnections = 256;
  // Workers answering requests that have arrived.
  int workers = 16;
};

class DeskHttpServer : public httplib::Server {
 public:
  explicit DeskHttpServer(DeskHttpLimits limits = {});
  ~DeskHttpServer() override;
  DeskHttpServer(const DeskHttpServer&) = delete;
  DeskHttpServer& operator=(const DeskHttpServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: any free port) with the system's usual
  // backlog and serves the routes added so far until shutDown(). Returns
  // the port, or -1 when it cannot bind.
  int serveOn(int port);
  // Stops accepting, closes the waiting connections and waits for the
  // workers (a streaming response ends when its provider returns false).
  void shutDown();

  // Requests refused by the front so far (too large, too slow, too many).
  uint64_t refusals() const { return refusals_; }

 private:
  struct Connection;
  using Clock = std::chrono::steady_clock;

  void readLoop();
  void workLoop();
  void acceptAll();
  void readFrom(Connection* c);
  // Looks at what has arrived: hands a complete request to the workers,
  // refuses one beyond its bounds, or waits for more.
  void examine(Connection* c);
  void watch(Connection* c);
  void unwatch(Connection* c);
  // Answers `status` with `message`, stops reading requests and lets the
  // client take the answer before the connection closes.
  void refuse(Connection* c, int status, const char* message);
  void linger(Connection* c);
  void closeConnection(Connection* c);
  void expire(Clock::time_point now);
  int waitMs(Clock::time_point now) const;
  void serve(Connection* c);

  const DeskHttpLimits limits_;
  int listenFd_ = -1;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> refusals_{0};
  std::atomic<size_t> open_{0};
  bool acceptPaused_ = false;
  Clock::time_point acceptAgainAt_{};
  // The reading thread's own connections.
  std::vector<Connection*> reading_;
  std::thread reader_;
  std::vector<std::thread> workers_;
  // Requests ready to be answered, and connections handed back between
  // requests.
  std::mutex m_;
  std::condition_variable ready_;
  std::deque<Connection*> requests_;
  std::deque<Connection*> returned_;
};

}  // namespace sim

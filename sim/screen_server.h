// The bench's desk on a web page: a small HTTP server on loopback that
// serves the page (sim/web), the screen's last picture as /screen.png and
// announces each new picture on an event stream; the desk's controls add
// their own routes under /api/.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace sim {

class BenchFrameBuffer;
class DeskHttpServer;

class ScreenServer {
 public:
  // Pages watching the event stream at once; one more is refused (503).
  static constexpr int kMaxWatchers = 8;

  explicit ScreenServer(const BenchFrameBuffer& display);
  ~ScreenServer();
  ScreenServer(const ScreenServer&) = delete;
  ScreenServer& operator=(const ScreenServer&) = delete;

  // Routes added to the server at the next start (the desk's API).
  void setRoutes(std::function<void(httplib::Server&)> routes);

  // Listens on 127.0.0.1:`port` (0: any free port). Returns the port, or -1
  // when it cannot bind.
  int start(int port);
  void stop();

  // The last picture as a PNG (empty before the first) and its number.
  // Each picture is encoded once, when first asked for.
  std::string screenPng(uint64_t* picture = nullptr);
  // PNG encodings so far.
  uint64_t encodes() const { return encodes_; }

 private:
  void streamPictures(httplib::Server& server);

  const BenchFrameBuffer& display_;
  std::function<void(httplib::Server&)> routes_;
  std::unique_ptr<DeskHttpServer> server_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> watchers_{0};
  std::atomic<uint64_t> encodes_{0};
  std::mutex pngMutex_;
  uint64_t pngPicture_ = 0;
  std::string png_;
};

}  // namespace sim

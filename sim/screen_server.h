// The bench's screen on a web page: a small HTTP server on loopback that
// shows the last presented frame, refreshing, and serves it as /screen.png.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace sim {

class BenchFrameBuffer;

class ScreenServer {
 public:
  explicit ScreenServer(const BenchFrameBuffer& display);
  ~ScreenServer();
  ScreenServer(const ScreenServer&) = delete;
  ScreenServer& operator=(const ScreenServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: any free port). Returns the port, or -1
  // when it cannot bind.
  int start(int port);
  void stop();

  // The last frame as a PNG, empty before the first frame.
  std::string screenPng() const;

 private:
  const BenchFrameBuffer& display_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

}  // namespace sim

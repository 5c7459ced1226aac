// The operator's page on this PC: 127.0.0.1 only, a port of its own, the
// page's files from the program itself, and a JSON API behind them:
//   GET  /api/state          everything the page shows, at once
//   GET  /api/events         server-sent events: link, status, hb, spectrum,
//                            pa, cat, cf (each a JSON object)
//   GET  /api/audio          the amplifier's audio as a stream of 16-bit
//                            little-endian stereo samples at 48 kHz
//   POST /api/command        {"command": "antenna", "value": 2}
//   POST /api/audio_config   {"enc_bitrate", "compress", "capture_us",
//                            "playback_us", "buffering"}
//   POST /api/ptt            {"on": true}
//   POST /api/mic            the microphone's samples, as /api/audio's
//   POST /api/cat            {"text": "FA;"}
//   POST /api/reconnect      {}
// Served as the bench's desk is: cpp-httplib's routes behind the desk's
// own connection front (sim/desk/desk_http_server.h).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace sim {
class DeskHttpServer;
}

namespace remote_client {

struct PageHooks {
  std::function<std::string()> state;
  // Each returns an empty text when done, else what was wrong.
  std::function<std::string(const std::string& body)> command;
  std::function<std::string(const std::string& body)> audioConfig;
  std::function<std::string(const std::string& body)> ptt;
  std::function<std::string(const std::string& body)> cat;
  std::function<void()> reconnect;
  std::function<void(const std::string& samples)> microphone;
};

class PageServer {
 public:
  explicit PageServer(PageHooks hooks);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: any free one); the port, or -1.
  int start(int port);
  void stop();

  // To every open page.
  void event(const std::string& name, const std::string& json);
  void audio(const std::string& samples);

 private:
  struct Watcher;
  void installRoutes();
  std::shared_ptr<Watcher> watch(bool audio);
  void forget(const std::shared_ptr<Watcher>& w);

  PageHooks hooks_;
  std::unique_ptr<sim::DeskHttpServer> server_;
  std::mutex m_;
  std::deque<std::shared_ptr<Watcher>> watchers_;
  bool stopping_ = false;
};

}  // namespace remote_client

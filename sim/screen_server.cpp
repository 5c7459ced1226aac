#include "screen_server.h"

#include <httplib.h>

#include <chrono>

#include "bench_framebuffer.h"
#include "desk/desk_http_server.h"
#include "desk/web_assets.h"
#include "png_write.h"

namespace sim {

namespace {
// Worker threads of the server: the event streams hold one each, the rest
// serve pictures, the page's files and the API.
constexpr int kWorkers = ScreenServer::kMaxWatchers + 8;
}  // namespace

ScreenServer::ScreenServer(const BenchFrameBuffer& display) : display_(display) {}

ScreenServer::~ScreenServer() { stop(); }

void ScreenServer::setRoutes(std::function<void(httplib::Server&)> routes) {
  routes_ = std::move(routes);
}

std::string ScreenServer::screenPng(uint64_t* picture) {
  std::lock_guard<std::mutex> lock(pngMutex_);
  uint64_t number = 0;
  std::vector<uint8_t> frame = display_.lastPicture(&number);
  if (picture != nullptr) *picture = number;
  if (number == pngPicture_ && !png_.empty()) return png_;
  const uint32_t pixelSize = (display_.bitsPerPixel() + 7) / 8;
  if (frame.empty() || frame.size() < size_t(display_.width()) * display_.height() * pixelSize)
    return {};
  // Fast compression: a watched screen changes several times a second.
  png_ = EncodeFramePng(frame.data(), display_.width(), display_.height(), pixelSize, false, 1);
  pngPicture_ = number;
  ++encodes_;
  return png_;
}

void ScreenServer::streamPictures(httplib::Server& server) {
  // Server-sent events: "picture" with the number of each new picture; the
  // page then fetches /screen.png. A comment every 5 s finds closed pages.
  server.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    if (++watchers_ > kMaxWatchers) {
      --watchers_;
      res.status = 503;
      res.set_content("too many pages watch the screen; close one\n", "text/plain");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    auto seen = std::make_shared<uint64_t>(0);
    auto quiet = std::make_shared<int>(0);
    // The response may be copied: the count drops once.
    auto released = std::make_shared<std::atomic<bool>>(false);
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, seen, quiet](size_t, httplib::DataSink& sink) {
          if (stopping_) return false;
          // Short waits, so that stop() never waits long for a stream.
          uint64_t now = display_.awaitPicture(*seen, std::chrono::milliseconds(500));
          std::string event;
          if (now > *seen) {
            *seen = now;
            *quiet = 0;
            event = "event: picture\ndata: " + std::to_string(now) + "\n\n";
          } else if (++*quiet >= 10) {
            *quiet = 0;
            event = ": still here\n\n";
          }
          if (!event.empty() && !sink.write(event.data(), event.size())) return false;
          return !stopping_ && sink.is_writable();
        },
        [this, released](bool) {
          if (!released->exchange(true)) --watchers_;
        });
  });
}

int ScreenServer::start(int port) {
  stop();
  stopping_ = false;
  DeskHttpLimits limits;
  limits.workers = kWorkers;
  server_ = std::make_unique<DeskHttpServer>(limits);
  server_->Get("/screen.png", [this](const httplib::Request&, httplib::Response& res) {
    uint64_t picture = 0;
    std::string png = screenPng(&picture);
    res.set_header("Cache-Control", "no-store");
    if (png.empty()) {
      res.status = 503;
      res.set_content("no frame yet\n", "text/plain");
      return;
    }
    res.set_header("X-Picture", std::to_string(picture));
    res.set_content(png, "image/png");
  });
  streamPictures(*server_);
  if (routes_) routes_(*server_);
  // The page and its files, built into the bench.
  server_->Get(R"(/(|desk\.js|desk\.css|uplot\.js|uplot\.css))",
               [](const httplib::Request& req, httplib::Response& res) {
                 const WebAsset* asset = FindWebAsset(req.path);
                 if (asset == nullptr) {
                   res.status = 404;
                   return;
                 }
                 res.set_content(reinterpret_cast<const char*>(asset->data), asset->size,
                                 asset->contentType);
               });
  int bound = server_->serveOn(port);
  if (bound < 0) server_.reset();
  return bound;
}

void ScreenServer::stop() {
  stopping_ = true;
  if (server_) server_->shutDown();
  server_.reset();
}

}  // namespace sim

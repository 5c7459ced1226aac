#include "screen_server.h"

#include <httplib.h>

#include "bench_framebuffer.h"
#include "png_write.h"

namespace sim {

namespace {
const char* const kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>hfamp bench screen</title>
<style>body{background:#202020;color:#ccc;font-family:sans-serif;margin:20px}
img{border:8px solid #000;border-radius:6px;image-rendering:pixelated}</style></head>
<body><h3>hfamp bench: the amplifier's screen</h3>
<img id="s" width="800" height="480" alt="screen">
<script>
const img = document.getElementById('s');
function next() { img.src = '/screen.png?t=' + Date.now(); }
img.onload = () => setTimeout(next, 200);
img.onerror = () => setTimeout(next, 1000);
next();
</script></body></html>
)";
}  // namespace

ScreenServer::ScreenServer(const BenchFrameBuffer& display) : display_(display) {}

ScreenServer::~ScreenServer() { stop(); }

std::string ScreenServer::screenPng() const {
  std::vector<uint8_t> frame = display_.lastFrame();
  const uint32_t pixelSize = (display_.bitsPerPixel() + 7) / 8;
  if (frame.empty() || frame.size() < size_t(display_.width()) * display_.height() * pixelSize)
    return {};
  // Fast compression: the page asks several times a second.
  return EncodeFramePng(frame.data(), display_.width(), display_.height(), pixelSize, false, 1);
}

int ScreenServer::start(int port) {
  stop();
  server_ = std::make_unique<httplib::Server>();
  server_->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPage, "text/html; charset=utf-8");
  });
  server_->Get("/screen.png", [this](const httplib::Request&, httplib::Response& res) {
    std::string png = screenPng();
    res.set_header("Cache-Control", "no-store");
    if (png.empty()) {
      res.status = 503;
      res.set_content("no frame yet\n", "text/plain");
      return;
    }
    res.set_content(png, "image/png");
  });
  // No port sharing: a second bench on the port must fail to bind, not
  // take half of the requests (the library's default sets SO_REUSEPORT).
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                        : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound < 0) {
    server_.reset();
    return -1;
  }
  thread_ = std::thread([s = server_.get()] { s->listen_after_bind(); });
  return bound;
}

void ScreenServer::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

}  // namespace sim

/*
 * Serves the page's files and JSON API through DeskHttpServer and passes events and audio out to
 * open streams. Each GET /api/events or /api/audio registers a Watcher, a bounded queue that
 * event() or audio() fills under m_ and the stream's content provider drains. stop() marks every
 * watcher closed, so each provider ends within one wait, and then shuts the server down. start()
 * calls stop() first, so it may be called again. POST handlers call the PageHooks and answer with
 * the new state or a JSON error.
 */
#include "page_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

#include "desk/desk_http_server.h"
#include "remote_assets.h"

namespace remote_client {

namespace {
// Pages and audio streams open at once; one more is refused.
constexpr size_t kMaxWatchers = 8;
// What a slow page may fall behind before its oldest events go: events
// and about a second of audio.
constexpr size_t kMaxQueuedEvents = 256;
constexpr size_t kMaxQueuedAudioBytes = kMaxQueuedEvents * 1024;
// The body of one POST /api/mic: a quarter second of samples.
constexpr size_t kMaxMicBytes = 48000;
}  // namespace

struct PageServer::Watcher {
  const bool audio;
  std::mutex m;
  std::condition_variable more;
  std::deque<std::string> queue;
  size_t bytes = 0;
  bool closed = false;
  explicit Watcher(bool a) : audio(a) {}

  void put(const std::string& item) {
    std::lock_guard<std::mutex> lock(m);
    queue.push_back(item);
    bytes += item.size();
    // Event watchers are bounded by item count alone; audio watchers are also bounded by bytes,
    // 256 × 1024 = 262144. The oldest items go first, so the new item is kept unless it alone
    // exceeds the byte bound.
    while (queue.size() > kMaxQueuedEvents || (audio && bytes > kMaxQueuedAudioBytes)) {
      bytes -= queue.front().size();
      queue.pop_front();
    }
    more.notify_one();
  }
  // The next item, or empty after `ms`.
  std::string take(int ms) {
    std::unique_lock<std::mutex> lock(m);
    // Wakes early on a new item or on close. A closed watcher still hands out its queued items
    // before it returns empty.
    more.wait_for(lock, std::chrono::milliseconds(ms), [this] { return closed || !queue.empty(); });
    if (queue.empty()) return {};
    std::string item = std::move(queue.front());
    queue.pop_front();
    bytes -= item.size();
    return item;
  }
};

PageServer::PageServer(PageHooks hooks) : hooks_(std::move(hooks)) {}

PageServer::~PageServer() { stop(); }

std::shared_ptr<PageServer::Watcher> PageServer::watch(bool audio) {
  std::lock_guard<std::mutex> lock(m_);
  // Null when stopping or when eight streams are already open; the stream route answers 503 for a
  // null watcher.
  if (stopping_ || watchers_.size() >= kMaxWatchers) return nullptr;
  auto w = std::make_shared<Watcher>(audio);
  watchers_.push_back(w);
  return w;
}

void PageServer::forget(const std::shared_ptr<Watcher>& w) {
  std::lock_guard<std::mutex> lock(m_);
  watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), w), watchers_.end());
}

void PageServer::event(const std::string& name, const std::string& json) {
  const std::string text = "event: " + name + "\ndata: " + json + "\n\n";
  std::lock_guard<std::mutex> lock(m_);
  // m_ is held while each watcher's own lock is taken, the same order stop() uses.
  for (auto& w : watchers_)
    if (!w->audio) w->put(text);
}

void PageServer::audio(const std::string& samples) {
  std::lock_guard<std::mutex> lock(m_);
  for (auto& w : watchers_)
    if (w->audio) w->put(samples);
}

int PageServer::start(int port) {
  stop();
  {
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = false;
  }
  sim::DeskHttpLimits limits;
  // Twelve workers: the eight allowed streams plus four more.
  limits.workers = static_cast<int>(kMaxWatchers) + 4;
  limits.maxBodyBytes = kMaxMicBytes;
  server_ = std::make_unique<sim::DeskHttpServer>(limits);
  installRoutes();
  return server_->serveOn(port);
}

void PageServer::stop() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = true;
    for (auto& w : watchers_) {
      std::lock_guard<std::mutex> wl(w->m);
      w->closed = true;
      w->more.notify_all();
    }
  }
  // Watchers are closed before the shutdown, so providers waiting in take() return within one 500
  // ms wait.
  if (server_) server_->shutDown();
  server_.reset();
}

void PageServer::installRoutes() {
  httplib::Server& s = *server_;
  // Matches "/" and lowercase or underscore names of up to 32 characters ending in .js, .css or
  // .html. FindWebAsset decides which of them exist.
  s.Get(R"(/|/[a-z_]{1,32}\.(js|css|html))",
        [](const httplib::Request& req, httplib::Response& res) {
          const WebAsset* a = FindWebAsset(req.path);
          if (a == nullptr) {
            res.status = 404;
            res.set_content("not here\n", "text/plain");
            return;
          }
          res.set_header("Cache-Control", "no-store");
          res.set_content(reinterpret_cast<const char*>(a->data), a->size, a->contentType);
        });
  auto json = [](httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, "application/json");
  };
  s.Get("/api/state", [this, json](const httplib::Request&, httplib::Response& res) {
    json(res, 200, hooks_.state());
  });
  // Builds a handler for one PageHooks member. An empty error answers 200 with the state; any
  // other error answers 400 with the error as a JSON string.
  auto action = [this, json](std::function<std::string(const std::string&)> PageHooks::*hook) {
    return [this, json, hook](const httplib::Request& req, httplib::Response& res) {
      const std::string error = (hooks_.*hook)(req.body);
      if (error.empty()) {
        json(res, 200, hooks_.state());
      } else {
        std::string quoted;
        // Only double quotes and backslashes get a backslash before them; every other character
        // passes as it is.
        for (char c : error)
          quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        json(res, 400, "{\"error\":\"" + quoted + "\"}");
      }
    };
  };
  s.Post("/api/command", action(&PageHooks::command));
  s.Post("/api/audio_config", action(&PageHooks::audioConfig));
  s.Post("/api/ptt", action(&PageHooks::ptt));
  s.Post("/api/cat", action(&PageHooks::cat));
  s.Post("/api/reconnect", [this, json](const httplib::Request&, httplib::Response& res) {
    hooks_.reconnect();
    json(res, 200, hooks_.state());
  });
  s.Post("/api/mic", [this, json](const httplib::Request& req, httplib::Response& res) {
    // Four bytes are one stereo frame of two 16-bit samples, so a body of 6 bytes is refused.
    if (req.body.size() % 4 != 0) return json(res, 400, "{\"error\":\"whole stereo frames\"}");
    hooks_.microphone(req.body);
    json(res, 200, "{}");
  });
  auto stream = [this](bool audio, const char* type) {
    return [this, audio, type](const httplib::Request&, httplib::Response& res) {
      auto w = watch(audio);
      if (!w) {
        res.status = 503;
        res.set_content("too many pages are open; close one\n", "text/plain");
        return;
      }
      res.set_header("Cache-Control", "no-store");
      // Counts empty waits across calls of the provider. It is reset only when it reaches ten, not
      // when an item arrives.
      auto quiet = std::make_shared<int>(0);
      res.set_chunked_content_provider(
          type,
          [w, quiet, audio](size_t, httplib::DataSink& sink) {
            // Short waits, so that stop() never waits long for a stream.
            std::string item = w->take(500);
            // After every tenth empty wait (about five seconds on an idle stream) an event stream
            // gets an SSE comment line. Audio streams get none.
            if (item.empty() && !audio && ++*quiet >= 10) {
              *quiet = 0;
              item = ": still here\n\n";
            }
            if (!item.empty() && !sink.write(item.data(), item.size())) return false;
            std::lock_guard<std::mutex> lock(w->m);
            // Returning false ends the stream, and the done callback then forgets the watcher. The
            // provider's copy of w keeps the watcher alive in the meantime.
            return !w->closed && sink.is_writable();
          },
          [this, w](bool) { forget(w); });
    };
  };
  s.Get("/api/events", stream(false, "text/event-stream"));
  s.Get("/api/audio", stream(true, "application/octet-stream"));
}

}  // namespace remote_client

/*
 * Starts the bench on the test root, learns the desk's port from the bench's standard error, then
 * talks to the desk over HTTP. State checks poll JSON every 2 ms, presses are posts followed by
 * state waits, and screen pictures arrive as PNG with a picture-number header. Until start()
 * succeeds, every request fails as a connection error.
 */
#include "support/desk_client.h"

#include <cstdlib>

#include "input/buttons.h"
#include "support/await.h"

namespace testing_support {

using json = nlohmann::json;

DeskBench::~DeskBench() {
  // The client goes before the server it talks to.
  client_.reset();
  // Destroying the BenchProcess kills a bench that is still running.
  bench_.reset();
}

bool DeskBench::start(const std::vector<std::string>& options, double speed) {
  std::vector<std::string> args{"--root", root_.root(), "--speed", std::to_string(speed),
                                "--http", "0"};
  args.insert(args.end(), options.begin(), options.end());
  bench_ = std::make_unique<BenchProcess>(args);
  const std::string address = "http://127.0.0.1:";
  bench_->awaitLog([&](const std::string& err) {
    size_t at = err.find(address);
    if (at != std::string::npos && err.find('/', at + address.size()) != std::string::npos)
      port_ = std::atoi(err.c_str() + at + address.size());
    return port_ != 0;
  });
  // awaitLog also returns when the bench closes its standard error or after 60 s, and then port_
  // is still 0.
  if (port_ == 0) return false;
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client_->set_read_timeout(10, 0);
  return true;
}

std::string DeskBench::log() const { return bench_ ? bench_->log() : std::string(); }

json DeskBench::state() {
  auto res = get("/api/state");
  if (!res || res->status != 200) return json::object();
  // Parsing without exceptions gives a discarded value on bad JSON, and awaitState rejects it.
  return json::parse(res->body, nullptr, false);
}

bool DeskBench::awaitState(const std::function<bool(const json&)>& check,
                           std::chrono::milliseconds deadline, json* last) {
  return awaitCondition(
      [&] {
        json s = state();
        if (last != nullptr) *last = s;
        return !s.is_discarded() && !s.empty() && check(s);
      },
      deadline);
}

bool DeskBench::awaitReady(int screen) {
  return awaitState(
      [screen](const json& s) { return s["screen"] == screen && s["starting"] == false; });
}

httplib::Result DeskBench::get(const std::string& path) {
  if (!client_) return httplib::Result(nullptr, httplib::Error::Connection);
  return client_->Get(path.c_str());
}

httplib::Result DeskBench::post(const std::string& path, const std::string& body) {
  if (!client_) return httplib::Result(nullptr, httplib::Error::Connection);
  return client_->Post(path.c_str(), body, "application/json");
}

bool DeskBench::press(int button, int holdMs) {
  auto res = post("/api/buttons/" + std::to_string(button),
                  "{\"hold_ms\": " + std::to_string(holdMs) + "}");
  if (!res || res->status != 200) return false;
  // Let go by the desk, then read on enough passes of the panel's thread
  // to pass its debounce: the press is over for the controller too.
  json last;
  // Buttons count from 1 and the pressed array from 0.
  if (!awaitState([&](const json& s) { return s["panel"]["pressed"][button - 1] == false; },
                  std::chrono::seconds(60), &last))
    return false;
  // Passes count from the first state with the button released: at 500 passes, the press is over
  // once passes reach 500 + 2 × kDebouncePasses.
  const uint64_t from = last["panel"]["passes"];
  return awaitState([&](const json& s) {
    return s["panel"]["passes"].get<uint64_t>() >= from + 2 * kDebouncePasses;
  });
}

ScreenPicture DeskBench::screen() {
  auto res = get("/screen.png");
  if (!res || res->status != 200) return {};
  // A missing X-Picture header parses as 0.
  return ScreenPicture::FromPng(
      res->body, std::strtoull(res->get_header_value("X-Picture").c_str(), nullptr, 10));
}

ScreenPicture DeskBench::awaitScreen(const std::function<bool(const ScreenPicture&)>& check,
                                     bool& held, std::chrono::milliseconds deadline) {
  ScreenPicture last;
  held = awaitCondition(
      [&] {
        ScreenPicture p = screen();
        // An invalid picture neither meets the check nor replaces last, so last is the latest
        // valid picture, or a default one when none came.
        if (!p.valid()) return false;
        last = std::move(p);
        return check(last);
      },
      deadline);
  return last;
}

}  // namespace testing_support

// The bench with its desk, as the end-to-end tests drive it: hfamp-bench on
// a fresh root with the desk on a free port, its API and its screen picture
// read over HTTP, its front-panel buttons pressed through the desk.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/bench_process.h"
#include "support/screen_picture.h"
#include "support/test_root.h"

namespace testing_support {

class DeskBench {
 public:
  // Holds of a front-panel button, in milliseconds of the controller's
  // clock (the desk's hold_ms): a short press stays well below the
  // long-press time of a fresh unit (0.5 s), a long one well past it.
  static constexpr int kShortPressMs = 100;
  static constexpr int kLongPressMs = 1000;

  DeskBench() = default;
  ~DeskBench();
  DeskBench(const DeskBench&) = delete;
  DeskBench& operator=(const DeskBench&) = delete;

  // Starts the bench on the root at `speed` with `options` added and reads
  // the port its desk announces; false (the reason in log()) when it did
  // not announce one.
  bool start(const std::vector<std::string>& options = {}, double speed = 4.0);

  TestRoot& root() { return root_; }
  BenchProcess& bench() { return *bench_; }
  int port() const { return port_; }
  // The bench's standard error so far.
  std::string log() const;

  // The desk's state; empty when the bench did not answer.
  nlohmann::json state();
  // Waits until `check` holds for the state; `last` (may be null) receives
  // the last state read, for the failure message.
  bool awaitState(const std::function<bool(const nlohmann::json&)>& check,
                  std::chrono::milliseconds deadline = std::chrono::seconds(60),
                  nlohmann::json* last = nullptr);
  // Waits until start-up is over (the buttons act) on `screen`.
  bool awaitReady(int screen = 0);
  httplib::Result get(const std::string& path);
  httplib::Result post(const std::string& path, const std::string& body);

  // Holds front-panel button `n` (1 to 6) for `holdMs` of the controller's
  // clock and waits until the controller has seen it let go; true when the
  // desk took the press and it is over.
  bool press(int button, int holdMs = kShortPressMs);

  // The latest picture of the screen; invalid when the bench gave none.
  ScreenPicture screen();
  // Waits until `check` holds for a fresh picture and returns that picture,
  // or the last one seen (then `held` is false).
  ScreenPicture awaitScreen(const std::function<bool(const ScreenPicture&)>& check, bool& held,
                            std::chrono::milliseconds deadline = std::chrono::seconds(60));

 private:
  TestRoot root_;
  std::unique_ptr<BenchProcess> bench_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace testing_support

// The controller's amplifier link against the simulated board, on a fresh
// record and bench root with a fast clock: the fixture of the integration
// tests.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "board/board_simulator.h"
#include "core/works.h"
#include "support/fresh_works.h"

namespace testing_support {

class LinkedBoard : public FreshWorks {
 public:
  explicit LinkedBoard(double speed = 20.0, sim::BoardClass cls = sim::BoardClass::k60W);
  ~LinkedBoard();

  // Starts the Linear thread (after the test has prepared the files and the
  // record).
  void startLink();
  // Stops the Linear thread.
  void stopLink();
  // Polls `condition` until it holds or 30 s have passed.
  static bool waitFor(const std::function<bool()>& condition);
  // Waits until the board has received `command` (its text, e.g. "AB1;").
  bool waitForCommand(const std::string& command);

  sim::BoardSimulator board;

 private:
  std::thread link_;
};

}  // namespace testing_support

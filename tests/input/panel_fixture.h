// The GPIO thread's pass on the bench's register model, on a fake clock:
// each pass() is one 2 ms pass, with no waiting for the line's bit timing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/works.h"
#include "gpio_model.h"
#include "input/gpio_thread.h"
#include "support/fresh_works.h"

namespace testing_support {

struct KeyEvent {
  int key;
  int flags;
  int64_t atMs;
  bool operator==(const KeyEvent& o) const {
    return key == o.key && flags == o.flags && atMs == o.atMs;
  }
};

class PanelTest : public testing::Test, public FreshWorks {
 protected:
  PanelTest() {
    now = 0;
    events = &recorded;
    repeatAnswer = 0;
    StartGpioPins(gpio);
    w.services.keyEvent = record;
  }
  ~PanelTest() override { events = nullptr; }

  void pass(int n = 1) {
    for (int i = 0; i < n; ++i) {
      GpioPass(w, panel, [] { return now; });
      now += 2;
    }
  }
  // Passes until the fake clock reads `ms` or later.
  void passUntil(int64_t ms) {
    while (now < ms) pass();
  }
  // Presses (true) or releases `key` for `n` passes.
  void hold(int key, bool down, int n) {
    if (down)
      gpio.press(key);
    else
      gpio.release(key);
    pass(n);
  }

  static int record(Works&, int key, int flags) {
    if (events != nullptr) events->push_back({key, flags, now});
    return repeatAnswer;
  }

  static inline int64_t now = 0;
  static inline std::vector<KeyEvent>* events = nullptr;
  static inline int repeatAnswer = 0;

  std::vector<KeyEvent> recorded;
  sim::BenchGpio gpio{[] { return now; }, nullptr};
  GpioPanel panel{gpio};
};

}  // namespace testing_support

// The six front-panel buttons: debounce, press timing, long presses and
// repeats, and the service combinations held during start-up.
#pragma once

#include <cstdint>

#include "input/gpio_pins.h"

struct Works;

// Passes a differing level must be seen before the next one is accepted.
constexpr int kDebouncePasses = 5;
// Passes a service combination must be held (more than this).
constexpr int kComboPasses = 5;

struct ButtonState {
  bool pressed = false;  // the accepted state
  int bounce = 0;        // differing passes counted since the last change
};

// What the GPIO thread keeps between passes about the buttons. One button
// at a time is pressed and timed.
struct PanelButtons {
  ButtonState key[kButtons];
  int timed = 0;             // the button whose press is timed; 0 none
  int64_t startMs = 0;       // when its timing (re)started
  int repeats = 0;           // repeats asked for during this press
  bool waitingLong = false;  // the next long event or repeat is still due
  bool longFired = false;    // a long event fired during this press
  int comboPasses = 0;       // passes a service combination has been held
};

// During the start-up countdown: watches the combinations 2+3+5 (serviceMode)
// and 1+6 (menuAll) on the raw levels.
void WatchServiceCombinations(Works& works, PanelButtons& buttons, uint32_t levels);

// After it: debounces each button and hands its events to the key dispatch.
// `nowMs` is the monotonic clock: a processor-time clock would stretch a
// 0.5 s press to most of a minute on a controller that mostly sleeps.
void ScanButtons(Works& works, PanelButtons& buttons, uint32_t levels, int64_t nowMs);

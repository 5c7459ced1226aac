// The power-off from the front panel: once the key dispatch has asked for it
// with a long press of button 1, the button's release starts a short count
// after which the front-panel controller is told to switch the unit off.
#pragma once

#include <cstdint>

struct Works;

// States of works.ui.shutdownState.
enum ShutdownState : int32_t {
  kShutdownIdle = 0,
  kShutdownRequested = 1,  // long press of button 1
  kShutdownReleased = 2,   // the button is released
  kShutdownCounting = 3,   // the command follows
};

// The command that switches the unit off.
constexpr uint8_t kTinyPowerOff = 0x85;

struct PowerOff {
  int64_t sinceMs = 0;  // when the current state began
};

// One pass of the sequence: 1 -> 2 on release, 2 -> 3 after 0.3 s, and in 3
// the power-off command every 1.5 s until the power goes.
void StepPowerOff(Works& works, PowerOff& p, bool button1Released, int64_t nowMs);

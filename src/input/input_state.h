// The front panel: the link to the front-panel controller, the start-up
// service combinations and the call that hands on each key event. Written
// by the GPIO thread; the key dispatch installs its call.
#pragma once

#include <atomic>
#include <cstdint>

struct Works;

// The key dispatch: key 1 to 6; flags 0 for a short press (on release), or
// bit (key - 1) set for a long press or a repeat. A non-zero return asks for
// the next repeat.
using KeyEventFn = int (*)(Works& works, int key, int flags);

// The front-panel controller line is idle.
constexpr uint8_t kTinyIdle = 0xFF;

struct InputState {
  // The command being sent to the front-panel controller; kTinyIdle when
  // none.
  std::atomic<uint8_t> tinyOut{kTinyIdle};
  // Position 0..4 in the polling cycle 0xD1, 0xD2, 0xD3, 0xD0, pause.
  std::atomic<uint8_t> tinyPollIdx{0};
  // Passes until the next command may start.
  std::atomic<int32_t> tinyPollTimer{0};
  // A command for the controller that goes before the mailbox and the polls
  // (the power-off, the use-mode switch); 0 when none.
  std::atomic<uint8_t> tempflag_processextREMLOCOFF{0};

  // 1 when the service combination (buttons 2, 3 and 5) was held during
  // start-up; menuAll when buttons 1 and 6 were: the menu lists its last
  // entry too.
  std::atomic<uint8_t> serviceMode{0};
  std::atomic<uint8_t> menuAll{0};

  // Passes the GPIO thread has made: the mailbox's measure of how long the
  // thread has had to take a command.
  std::atomic<uint32_t> gpioPasses{0};

  // Where the GPIO thread hands each key event; while null the events go
  // nowhere (and never ask for a repeat).
  std::atomic<KeyEventFn> keyEvent{nullptr};
};

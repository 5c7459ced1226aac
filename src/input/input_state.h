// The front panel: the link to the front-panel controller and the start-up
// service combinations. Written by the GPIO thread; its key events go to the
// key dispatch through Works::services.
#pragma once

#include <atomic>
#include <cstdint>

struct Works;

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
  // (0 when none): 0x95 after switching to remote use, 0xA5 to local use,
  // 0x85 to switch the unit off. Written by the settings menu and the
  // power-off on the GPIO thread itself, which therefore must not wait on
  // the mailbox (ProcessState::tinyCmd) for it.
  std::atomic<uint8_t> tempflag_processextREMLOCOFF{0};

  // 1 when the service combination (buttons 2, 3 and 5) was held during
  // start-up; menuAll when buttons 1 and 6 were: the menu lists its last
  // entry too.
  std::atomic<uint8_t> serviceMode{0};
  std::atomic<uint8_t> menuAll{0};

  // Passes the GPIO thread has made: the mailbox's measure of how long the
  // thread has had to take a command.
  std::atomic<uint32_t> gpioPasses{0};
};

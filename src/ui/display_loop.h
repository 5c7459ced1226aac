// The display loop: the thread `timer`, the heartbeat of the screen and of
// the duties that must run steadily (following the operating frequency,
// the transmit view, the screensaver, the status frame to a remote client).
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "links/links_state.h"
#include "tuner/tune_control.h"

struct Works;

// What the loop keeps from one cycle to the next.
struct DisplayLoop {
  bool firstCycle = true;
  AutoTuneTxCounters txCounters;
  int32_t parameters[kRixParams] = {};
  // Monotonic milliseconds of the last reading of the controller's
  // temperatures (once a second: running "my_temp" on every frame would
  // cost the board a process start 25 times a second).
  int64_t cpuTempReadAt = INT64_MIN;
};

// The right-hand text of the top line: "SW UPDATE   " with the network text
// and the date when an update is offered, the network text alone when there
// is no network ("No Conn"), else the network text and the date.
std::string StatusLineText(Works& works);

// One frame: background, fatal-error line, transmit view, screensaver,
// network refresh, operating frequency and its band, the screen with its
// bar, meters or spectrum, the status frame, the present. Takes the
// drawing lock for the frame.
void DisplayCycle(Works& works, DisplayLoop& loop);

// The countdowns after a cycle that took `elapsedMs` of the monotonic
// clock: the link error timer, the peak holds and the temperature log.
void DisplayCountdowns(Works& works, int64_t elapsedMs);

// The thread body: cycles every frameDelay microseconds while running.
void timer(Works& works);

// The display loop: the thread `timer`, the heartbeat of the screen and of
// the duties that must run steadily (following the operating frequency,
// the transmit view, the screensaver, the status frame to a remote client).
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "display/draw_list.h"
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
  // The frame recorded in this cycle, and the one last composed and
  // presented with the background and present counts it was presented at:
  // a frame like it, on the same background with no present since, is not
  // composed again.
  DrawList frame;
  DrawList shown;
  bool shownValid = false;
  uint64_t shownBackChanges = 0;
  uint64_t shownPresents = 0;
};

// The right-hand text of the top line: "SW UPDATE   " with the network text
// and the date when an update is offered, the network text alone when there
// is no network ("No Conn"), else the network text and the date.
std::string StatusLineText(Works& works);

// One frame: background, fatal-error line, transmit view, screensaver,
// network refresh, operating frequency and its band, the screen with its
// bar, meters or spectrum, the status frame, the present. Takes the
// drawing lock for the frame. The drawing is recorded first and the frame
// composed and presented only when it differs from the one on the screen.
void DisplayCycle(Works& works, DisplayLoop& loop);

// The countdowns after a cycle that took `elapsedMs` of the monotonic
// clock: the link error timer, the peak holds and the temperature log.
void DisplayCountdowns(Works& works, int64_t elapsedMs);

// The thread body: cycles every frameDelay microseconds while running.
void timer(Works& works);

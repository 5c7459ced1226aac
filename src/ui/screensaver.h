// The screensaver (the start picture after a spell without activity) and
// the date-time text of the status line.
#pragma once

struct Works;

// Screensaver delays in minutes by SaveScreenIdx, and their menu labels.
inline constexpr int SaveScreen[6] = {5, 10, 20, 30, 60, 1};
inline constexpr const char* SaveScreenVal[6] = {"5min",  "10min", "20min",
                                                 "30min", "60min", "1min"};

// The delay of SaveScreenIdx in minutes; an index outside 0..5 (a setup
// file edited by hand) gives the 60 minutes of the defaults.
int ScreenSaverMinutes(const Works& works);

// Notes activity now; ends the screensaver when it is on: back to the
// current view of the main screen, no overlay. 1 when it ended it (the key
// press that woke the screen does nothing else), else 0. The drawing lock
// must be held.
int DisattivoScreenSave(Works& works);

// Starts the screensaver once the delay has passed without activity.
void ScreenSaverCheck(Works& works);

// Refreshes dateTime ("%Y-%m-%d %H:%M:%S", local time) once per second.
void ReadDataOra(Works& works);

// The automatic tune search: a state machine advanced one step per status
// reply of the amplifier board, on the amplifier link thread.
//
// Each step records the SWR the board measured for the tune value sent
// before, chooses the next tune value and returns; the link then sends it
// and polls the status again. The complete search (from state 400) scans a
// coarse grid in both arrangements, refines the three best grid points and
// ends with a fine search; the fine search alone (from state 200) sweeps
// around the present tune.
#pragma once

#include <cstdint>

#include "tuner/auto_tune_steps.h"

struct Works;
struct TuneRecord;

enum TuneStateNo : int32_t {
  kTuneStateFine = 200,      // fine search: start
  kTuneStateFineEnd = 211,   // fine search: end and store
  kTuneStateComplete = 400,  // complete search: start
};

// Step limits by AutoTuneMaxCicli (0..4).
inline constexpr int32_t SWRTimeoutCICLI[5] = {600, 400, 300, 200, 100};

// Above this best SWR a search has failed and nothing is stored.
inline constexpr float kTuneMaxGoodSwr = 6.0f;

// One step; called by the status decoding after each status reply while a
// search runs.
void TuneTask(Works& works);
// Ends the running search; store nonzero writes the present tune into the
// tune memory when it is good enough. Pauses 1 s. Does nothing when no
// search runs or another thread is already ending it.
void EscAutoTune(Works& works, int store);
// Ends a search started through the RIX transceiver once it stops
// transmitting.
void VerifyStopAutotune(Works& works);

// Marks a search as running (AutoTuneRun = 1); false, and nothing changed,
// while the previous search is still being ended.
bool BeginAutoTune(Works& works);

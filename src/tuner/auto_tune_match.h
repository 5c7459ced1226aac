// The match search (setup AutoTuneTipo '1') as steps of the tune search:
// the same start, drive wait, measurement step, step limit and end as the
// defined searches, with the probes chosen by MatchPlanner.
#pragma once

#include <cstdint>

struct Works;

// The AutoTuneTipo character that chooses the match search.
inline constexpr char kAutoTuneTipoMatch = '1';

// Match search: start, and start around the present tune only.
inline constexpr int32_t kTuneStateMatch = 600;
inline constexpr int32_t kTuneStateMatchFine = 610;

// True for a state of the match search.
bool IsMatchSearchState(int32_t state);
// One step of the match search; TuneTask calls it, holding tuneSearchMutex.
void MatchSearchState(Works& works, int32_t state);

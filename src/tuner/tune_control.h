// Tuner control: the TUNE key, the start of an automatic search, the manual
// inductor, capacitor and mode keys, and the tune started on transmit.
#pragma once

#include <cstdint>

struct Works;

// Interface type (ModeWorkIdx) of the RIX transceiver.
constexpr int32_t kInterfaceRix = 1;

// The TUNE (and FINE) key: starts a search, or ends the running one
// without storing.
void GoTune(Works& works);
// Prepares the board and the search state and starts a search; refused in
// bypass.
void StartAutotune(Works& works);

// Manual keys. Each change runs under the tune-value lock and sends the
// tune value; at the end of its range a key does nothing.
void TuneInductorKey(Works& works, int direction);  // -1 down, +1 up
void TuneCapacitorKey(Works& works, int direction);
// CL -> LC -> bypass -> CL; refused while a search runs.
void TuneModeKey(Works& works);

// The two pass counters the display loop keeps for the tune on transmit.
struct AutoTuneTxCounters {
  int32_t count = 0;
  int32_t mark = 0;
};

// The display loop's check on each pass: starts a tune when the RIX
// transceiver transmits, and clears the handshake once it is done. Does
// nothing unless AutoTuneMode bit 0 is set and the interface type is RIX.
void AutoTuneOnTransmit(Works& works, AutoTuneTxCounters& counters);

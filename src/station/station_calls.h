// Calls out of the station code (to the command ring, and through the
// hooks to the screens), and the number reading
// shared by the band and filter files. Only for the station's .cpp files.
#pragma once

#include <cstdint>

#include "core/command_ring.h"
#include "core/works.h"

namespace station {

inline void queueCommand(Works& w, int32_t state) { IncPNTIn_CMDLinear(state, w); }

inline void labelChanged(Works& w, StationLabel label, const char* text) {
  if (w.station.stationHooks.labelChanged != nullptr)
    w.station.stationHooks.labelChanged(w, label, text);
}

// Skips blanks and commas, then reads an integer in `base` (0: automatic,
// "0x" hexadecimal, leading 0 octal). A number out of the 64-bit range
// saturates. False, with `p` left after the separators, when no digit is
// there.
bool nextInteger(const char*& p, int base, int64_t& out);
// The same for a floating-point number.
bool nextReal(const char*& p, double& out);
// True when the line holds nothing but blanks.
bool blankLine(const char* p);

}  // namespace station

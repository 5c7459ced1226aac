// Calls out of the station code (to the command ring, and through the
// hooks to the screens), and the number reading
// shared by the band and filter files. Only for the station's .cpp files.
#pragma once

#include <cstdint>

#include "core/command_ring.h"
#include "core/works.h"
#include "settings/table_numbers.h"

namespace station {

inline void queueCommand(Works& w, int32_t state) { IncPNTIn_CMDLinear(state, w); }

inline void labelChanged(Works& w, StationLabel label, const char* text) {
  if (w.station.stationHooks.labelChanged != nullptr)
    w.station.stationHooks.labelChanged(w, label, text);
}

}  // namespace station

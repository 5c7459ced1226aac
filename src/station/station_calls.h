// Calls out of the station code (to the command ring, and through the
// services to the screens), and the number reading
// shared by the band and filter files. Only for the station's .cpp files.
#pragma once

#include <cstdint>

#include "core/command_ring.h"
#include "core/works.h"
#include "settings/table_numbers.h"

namespace station {

inline void queueCommand(Works& w, int32_t state) { IncPNTIn_CMDLinear(state, w); }

inline void labelChanged(Works& w, StationLabel label, const char* text) {
  w.services.labelChanged(w, label, text);
}

}  // namespace station

#include "station/frequency_follow.h"

#include "amplink/command_link.h"
#include "amplink/link_state.h"
#include "core/works.h"
#include "station/band_table.h"
#include "station/filter_table.h"

namespace {
// Bit 0 of the second status byte: the amplifier is transmitting.
constexpr uint8_t kTransmitBit = 0x01;
}  // namespace

bool FollowFrequency(Works& w) {
  if (w.stFlags2 & kTransmitBit) return false;
  if (w.Frequency == w.FrequencyPrev && w.bankLoaded != -1) return false;
  if (w.ModeWorkIdx != kIfGeneric) IncPNTIn_CMDLinear(kLinkFrequency, w);
  SetFilterFromfreq(w);
  SearchCambioSoglie_TS(w);
  GestioneAntennaAutomatica(w);
  w.FrequencyPrev = w.Frequency.load();
  w.TuneFine = 0;
  return true;
}

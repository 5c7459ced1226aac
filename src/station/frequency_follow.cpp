/*
 * Applies a frequency change once per change and never while transmitting: FrequencyPrev holds the
 * last applied frequency, and a bankLoaded of -1 forces the band to be applied again.
 */
#include "station/frequency_follow.h"

#include "core/command_ring.h"
#include "core/works.h"
#include "station/band_table.h"
#include "station/filter_table.h"
#include "station/thresholds.h"

bool FollowFrequency(Works& w) {
  if (isTransmitting(w.meas)) return false;
  if (w.op.Frequency == w.op.FrequencyPrev && w.op.bankLoaded != -1) return false;
  if (w.op.ModeWorkIdx != kIfGeneric) IncPNTIn_CMDLinear(kLinkFrequency, w);
  SetFilterFromfreq(w);
  SearchCambioSoglie_TS(w);
  GestioneAntennaAutomatica(w);
  // Recorded only after every step, so the next frame finds no change.
  w.op.FrequencyPrev = w.op.Frequency.load();
  w.tuner.TuneFine = 0;
  return true;
}

/*
 * Derives the board's four protection thresholds in ADC counts from the calibration row whose
 * segment holds the operating frequency, and queues them on the board link only when that row
 * differs from TSrow, the last one sent. Without calibration rows or a frequency, the defaults are
 * queued instead.
 */
#include "station/thresholds.h"

#include <cmath>

#include "core/command_ring.h"
#include "core/defaults.h"
#include "core/works.h"
#include "station/calibration.h"

namespace {

// A threshold in ADC counts: truncated and capped at the 12-bit maximum.
int32_t toCounts(double v) {
  // NaN or infinity, as a zero calibration factor gives, counts as the maximum.
  if (!std::isfinite(v) || v >= 4095.0) return 4095;
  if (v <= 0.0) return 0;
  return static_cast<int32_t>(v);
}

}  // namespace

void SearchCambioSoglie_TS(Works& w) {
  long freq = w.op.Frequency;
  if (w.cal.calRows <= 0 || freq == 0) {
    if (w.thresh.TSrow < 0) {
      for (size_t i = 0; i < kDefaultTuneThreshold.size(); ++i)
        w.thresh.TuneThreshold[i] = kDefaultTuneThreshold[i];
      w.thresh.TSrow = kTSrowDefaults;
      IncPNTIn_CMDLinear(kLinkThresholds, w);
    }
    return;
  }
  int i = CalSegment(w, freq);
  if (i < 0 || i == w.thresh.TSrow) return;
  const CalRow& r = w.cal.calTab[i];
  w.thresh.TuneThreshold[0] = toCounts(std::sqrt(static_cast<double>(r.thrPwrIn) / r.kPwrIn));
  // Amps to counts, 4096 counts per 14.05 A: 7.0 A gives 7.0 * 4096 / 14.05 = 2040.7, truncated to
  // 2040.
  w.thresh.TuneThreshold[3] = toCounts(static_cast<double>(r.thrCurrent) * 4096.0 / 14.05);
  w.thresh.TuneThreshold[1] = toCounts(std::sqrt(static_cast<double>(r.thrFwd) / r.kFwd));
  w.thresh.TuneThreshold[2] = toCounts(std::sqrt(static_cast<double>(r.thrRefl) / r.kRefl));
  w.thresh.TSrow = i;
  IncPNTIn_CMDLinear(kLinkThresholds, w);
}

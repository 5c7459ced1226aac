#include "settings/setup_limits.h"

#include <atomic>
#include <cstdint>

#include "core/works.h"
#include "platform/platform.h"

namespace {

template <typename T>
void hold(const char* key, std::atomic<T>& value, long lo, long hi) {
  long v = static_cast<long>(value.load());
  long held = v < lo ? lo : (v > hi ? hi : v);
  if (held == v) return;
  logError("setup: %s %ld is more than the board's command carries, held at %ld", key, v, held);
  value = static_cast<T>(held);
}

}  // namespace

void HoldSetupLimits(Works& w) {
  // "SA%d;" with antennaIdx + 1: the outputs 1 to 3.
  hold("NumAntenna", w.op.antennaIdx, 0, 2);
  // "FS%01d%04d;": one digit, and the period in tens within four digits
  // (and within the setup file's four characters).
  hold("FreqSensIn", w.tuner.FreqSensIn, 0, 9);
  hold("FreqPeriodTime", w.tuner.FreqPeriodTime, 0, 9999);
  // The attenuator steps "AT00;" to "AT11;".
  hold("AttenuatorTune", w.tuner.AttenuatorTune, 0, 3);
  // "PS%04d%04d%04d%04d;" and "GM%04d%04d;": four digits each.
  hold("PSpar1", w.thresh.PSpar1, 0, 9999);
  hold("PSpar2", w.thresh.PSpar2, 0, 9999);
  hold("PSpar3", w.thresh.PSpar3, 0, 9999);
  hold("PSpar4", w.thresh.PSpar4, 0, 9999);
  hold("GMpar1", w.thresh.GMpar1, 0, 9999);
  hold("GMpar2", w.thresh.GMpar2, 0, 9999);
  // The fan tables normal, SSB and digital, chosen by "FN1" or "FN2".
  hold("FANmode", w.thermal.FANmode, 0, 2);
}

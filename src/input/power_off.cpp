#include "input/power_off.h"

#include "core/works.h"

namespace {
constexpr int64_t kReleasedMs = 300;
constexpr int64_t kCountMs = 1500;
}  // namespace

void StepPowerOff(Works& w, PowerOff& p, bool button1Released, int64_t nowMs) {
  switch (w.ui.shutdownState.load()) {
    case kShutdownRequested:
      if (!button1Released) return;
      p.sinceMs = nowMs;
      w.ui.shutdownState = kShutdownReleased;
      return;
    case kShutdownReleased:
      if (!button1Released || nowMs - p.sinceMs < kReleasedMs) return;
      p.sinceMs = nowMs;
      w.ui.shutdownState = kShutdownCounting;
      return;
    case kShutdownCounting:
      if (nowMs - p.sinceMs < kCountMs) return;
      // Sent with priority on the next command slot. Should the unit stay
      // on, the command is asked for again after another 1.5 s.
      w.input.tempflag_processextREMLOCOFF = kTinyPowerOff;
      p.sinceMs = nowMs;
      return;
    default:
      return;
  }
}

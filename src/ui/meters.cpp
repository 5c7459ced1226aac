/*
 * Draws the two needle meters of the main screen. DrawMeters sets the left, forward-power needle,
 * feeds and draws its peak, then calls drawRightMeter, which shows reflected power, SWR or input
 * power by ViewType. Each reading is held to its scale by onScale and turned into an angle over a
 * step count that steps keeps positive. Each needle is three lines from a pivot. Needle angles and
 * peak-hold values live in w.ui.meter and carry over between frames, so a view with no reading
 * keeps its last needle.
 */
#include "ui/meters.h"

#include <cmath>
#include <cstdio>

#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "ui/scope_view.h"

namespace {

// CONV_SWR must stay sorted by rising swr, because CalcolaSWR stops at the first pair above the
// value.
struct SwrPoint {
  float swr;
  float position;
};

// SWR against scale position of the SWR meter face.
constexpr SwrPoint CONV_SWR[12] = {{1.0f, 0},  {1.5f, 11}, {2.0f, 20}, {3.0f, 30},
                                   {4.0f, 36}, {5.0f, 40}, {6.0f, 43}, {7.0f, 45},
                                   {8.0f, 47}, {9.0f, 48}, {10.0f, 50}, {100.0f, 60}};

// The needle constants: not quite pi, and a quarter turn of it. They shape
// the picture only.
constexpr double kNeedleK = 3.141692653;
constexpr float kNeedleKf = 3.1416926f;
constexpr double kNeedleSide = 1.5708463265;
constexpr int kPivotY = 260;
constexpr int kLeftPivotX = 210;
constexpr int kRightPivotX = 590;

// A reading limited to the scale: nothing below 0, `limit` at most; a value
// that is not a number reads as 0.
float onScale(float v, float limit) {
  if (std::isnan(v) || v < 0.0f) return 0.0f;
  return v > limit ? limit : v;
}

// A scale of no steps (a broken setting) would divide by zero.
int steps(int n) { return n > 0 ? n : 60; }

// A value above the hold replaces it and restarts the timer. Otherwise, once the timer is below 1,
// the hold moves toward the value by a weighted mean. Example: factor 3, hold 40, value 20 give (3
// × 40 + 20) / 4 = 35. A factor of -1 or less replaces the hold outright. This function never
// counts the timer down.
void feedPeak(const Works& w, std::atomic<float>& hold, std::atomic<int32_t>& timer, float v) {
  if (std::isnan(v)) return;
  if (hold < v) {
    hold = v;
    timer = w.ui.TimerPeakSec.load();
  } else if (timer < 1) {
    float f = static_cast<float>(w.ui.fattoremedia.load());
    hold = f > -1.0f ? (f * hold + v) / (f + 1.0f) : v;
  }
}

void drawNeedle(FrameBuffer* fb, int cx, double theta, uint8_t r, uint8_t g, uint8_t b) {
  int x = 0, y = 0;
  if (!NeedleTip(cx, theta, x, y)) return;
  // Lines from pivots offset by -1, 0 and +1 pixel give a needle three pixels wide.
  for (int dx = -1; dx <= 1; ++dx) DrawLine(cx + dx, kPivotY, x, y, r, g, b, fb, kTargetWork);
}

void text(FrameBuffer* fb, int x, int y, const char* s) { putString(8, x, y, s, 0, 0, 0, fb); }

// The right meter by view: its label, where its value goes, and the value.
void drawRightMeter(Works& w, bool firstCycle) {
  FrameBuffer* fb = w.proc.fbCtx;
  const int view = w.ui.ViewType;
  float v = 0.0f;
  int n = 60;
  char value[32];
  int valueX = 0;
  switch (view) {
    case 1: {
      float refl = w.meas.PwrRefl;
      v = onScale(refl, 60.0f);
      n = steps(w.ui.number_ofStep_meter_REFL);
      text(fb, 535, 160, "REFLECTED");
      FormatPower(w, refl, value, sizeof value);
      valueX = 565;
      break;
    }
    case 2: {
      float swr = onScale(w.meas.SWR, 100.0f);
      v = CalcolaSWR(swr);
      n = steps(w.ui.number_ofStep_meter_SWR);
      text(fb, 570, 160, "SWR");
      // The number shown is the SWR held to 100, not its scale position.
      std::snprintf(value, sizeof value, "%02.01f", static_cast<double>(swr));
      valueX = 580;
      break;
    }
    case 3: {
      float in = w.meas.PwrInput;
      v = onScale(in, 60.0f);
      n = steps(w.ui.number_ofStep_meter_PW);
      text(fb, 560, 160, "PWR IN");
      FormatPower(w, in, value, sizeof value);
      valueX = 570;
      break;
    }
    default:
      // No label, no value; the needle stays where it was.
      break;
  }
  MeterState& m = w.ui.meter;
  if (valueX != 0) {
    text(fb, valueX, 180, value);
    if (w.ui.EnablePwrPeak == 1) {
      // On the first cycle, or while the peak angle is still 0, the hold is set to the current
      // value instead of being averaged.
      if (firstCycle || m.peakNeedleRight == 0.0f)
        m.peakHoldRight = v;
      else
        CalcolaPwrPeak2(w, v);
      m.peakNeedleRight = NeedleAngleRight(m.peakHoldRight, n);
    }
    m.needleRight = NeedleAngleRight(v, n);
  }
  drawNeedle(fb, kRightPivotX, m.needleRight, 255, 0, 0);
  if (w.ui.EnablePwrPeak == 1) drawNeedle(fb, kRightPivotX, m.peakNeedleRight, 0, 0, 0);
}

}  // namespace

// passed counts the pairs whose swr is at or below s. Example: s 2.5 passes 1.0, 1.5 and 2.0, so
// the value falls between (2.0, 20) and (3.0, 30) and the result is 20 + 10 × 0.5 = 25. Below 1.0,
// or NaN, gives 0; 100 and above give 60.
float CalcolaSWR(float s) {
  constexpr int n = sizeof CONV_SWR / sizeof CONV_SWR[0];
  int passed = 0;
  while (passed < n && CONV_SWR[passed].swr <= s) ++passed;
  if (passed == 0) return 0.0f;
  if (passed == n) return CONV_SWR[n - 1].position;
  const SwrPoint& a = CONV_SWR[passed - 1];
  const SwrPoint& b = CONV_SWR[passed];
  return a.position + (b.position - a.position) * (s - a.swr) / (b.swr - a.swr);
}

float ConvertW_to_dBm(float watts) { return 10.0f * std::log10(watts * 1000.0f); }

void CalcolaPwrPeak(Works& w, float v) {
  feedPeak(w, w.ui.meter.peakHoldFwd, w.ui.meter.peakTimerFwd, v);
}

void CalcolaPwrPeak2(Works& w, float v) {
  feedPeak(w, w.ui.meter.peakHoldRight, w.ui.meter.peakTimerRight, v);
}

// Example: on a scale of 60 steps, value 0 gives 0.24 × K, value 30 gives 0 (upright) and value 60
// gives -0.24 × K.
double NeedleAngleLeft(double v, int n) { return (0.24 - (v * 0.48) / steps(n)) * kNeedleK; }

float NeedleAngleRight(float v, int n) {
  return (0.24f - (v / static_cast<float>(steps(n))) * 0.48f) * kNeedleKf;
}

bool NeedleTip(int cx, double theta, int& x, int& y) {
  if (!std::isfinite(theta)) return false;
  // The tip lies 200 pixels from the pivot, shifted 15 pixels a quarter turn aside. Example: theta
  // 0 puts it at about (cx, 75).
  x = static_cast<int>(cx - 200.0 * std::sin(theta) + 15.0 * std::cos(theta + kNeedleSide));
  y = static_cast<int>(kPivotY - 200.0 * std::cos(theta) + 15.0 * std::sin(theta + kNeedleSide));
  return true;
}

void FormatPower(const Works& w, float watts, char* out, size_t size) {
  if (w.ui.PowerUnits == 0) {
    std::snprintf(out, size, "%02.01fW", static_cast<double>(watts));
    return;
  }
  // Example: 0.5 W gives 10 × log10(500), about 27.0 dBm.
  float d = ConvertW_to_dBm(watts);
  // Below 1 mW (and for 0 W, or a reading that is not a number).
  if (!(d >= 0.0f))
    std::snprintf(out, size, "---dBm");
  else
    std::snprintf(out, size, "%02.01fdBm", static_cast<double>(d));
}

void DrawMeters(Works& w, bool firstCycle) {
  FrameBuffer* fb = w.proc.fbCtx;
  MeterState& m = w.ui.meter;
  const float fwd = w.meas.PwrFwd;
  // The forward scale ends at 120 W for power class '1' and at 60 W for every other class.
  const float limit = w.board.boardPowerClass == '1' ? 120.0f : 60.0f;
  const int n = steps(w.ui.number_ofStep_meter_FWD);
  m.needleFwd = static_cast<float>(NeedleAngleLeft(onScale(fwd, limit), n));
  const bool peaks = w.ui.EnablePwrPeak == 1;
  // On the first cycle the forward peak is not fed, so its hold keeps its earlier value.
  if (peaks && !firstCycle) CalcolaPwrPeak(w, w.meas.PwrPeak);
  drawNeedle(fb, kLeftPivotX, NeedleAngleLeft(onScale(fwd, limit), n), 255, 0, 0);
  if (peaks) {
    m.peakNeedleFwd = static_cast<float>(NeedleAngleLeft(m.peakHoldFwd, n));
    drawNeedle(fb, kLeftPivotX, NeedleAngleLeft(m.peakHoldFwd, n), 0, 0, 0);
  }
  drawRightMeter(w, firstCycle);
  DrawFreq(w);
  text(fb, 155, 160, "FORWARD");
  char value[32];
  FormatPower(w, fwd, value, sizeof value);
  text(fb, 180, 180, value);
}

/*
 * Turns the board model's physical quantities into the raw counts the board reports, each clamped
 * to its reading's range. Forward, reflected and input power share one two-piece law: linear up to
 * the offset knee and square law above it. Temperature goes through interpolation in the
 * thermistor table, then a divider ratio. Current scales linearly. CountsToPower applies the
 * controller's inverse law, so tests can check a round trip.
 */
#include "board/board_sensors.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Values that are not positive give 0, and values at or above max give max without rounding.
// Anything else rounds to the nearest count, so 2047.5 gives 2048.
int clampCounts(double v, int max) {
  if (!(v > 0.0)) return 0;  // also NaN
  if (v >= max) return max;
  return static_cast<int>(std::lround(v));
}

// The thermistor of the heat sinks: degrees C and kOhm, resistance falling.
struct ThermistorPoint {
  double celsius;
  double kohm;
};
constexpr ThermistorPoint kThermistor[] = {
    {-40, 347.808}, {-35, 248.591}, {-30, 179.973}, {-25, 131.832}, {-20, 97.679}, {-15, 73.119},
    {-10, 55.301},  {-5, 42.257},   {0, 32.582},    {5, 25.324},    {10, 19.847},  {15, 15.679},
    {20, 12.478},   {25, 10.0},     {30, 8.068},    {35, 6.552},    {40, 5.353},   {45, 4.399},
    {50, 3.635},    {55, 3.02},     {60, 2.521},    {65, 2.115},    {70, 1.783},   {75, 1.51},
    {80, 1.284},    {85, 1.096},    {90, 0.939},    {95, 0.808},    {100, 0.698},  {105, 0.605},
    {110, 0.527},   {115, 0.46},    {120, 0.403},   {125, 0.354},
};

// Interpolates linearly between neighbouring rows and holds the end values outside -40..125 C. For
// example, 27.5 C lies between 10.0 and 8.068 kOhm: 10 + (8.068 - 10) * 2.5 / 5 = 9.034 kOhm.
double thermistorKohm(double celsius) {
  constexpr size_t n = sizeof(kThermistor) / sizeof(kThermistor[0]);
  if (celsius <= kThermistor[0].celsius) return kThermistor[0].kohm;
  for (size_t i = 1; i < n; ++i) {
    const ThermistorPoint& a = kThermistor[i - 1];
    const ThermistorPoint& b = kThermistor[i];
    if (celsius <= b.celsius)
      return a.kohm + (b.kohm - a.kohm) * (celsius - a.celsius) / (b.celsius - a.celsius);
  }
  return kThermistor[n - 1].kohm;
}

}  // namespace

int PowerToCounts(double watts, int offset, double k) {
  if (!(watts > 0.0) || !(k > 0.0)) return 0;
  // With offset 140 and k 5.156579e-06, the knee is about 0.404 W. For 10 W the square-law branch
  // gives sqrt(10 / k) - 140 = 1392.6 - 140, which rounds to 1253.
  double knee = 4.0 * k * offset * offset;  // both branches give this at raw = offset
  // An offset of 0 skips the linear branch, which would otherwise divide by zero.
  double raw =
      (offset > 0 && watts < knee) ? watts / (4.0 * k * offset) : std::sqrt(watts / k) - offset;
  return clampCounts(raw, kAdcMax);
}

// This is the inverse of PowerToCounts. Raw 1253 at offset 140 gives k * 1393^2, about 10 W again.
double CountsToPower(int raw, int offset, double k) {
  if (raw < offset) return 4.0 * k * offset * raw;
  double s = static_cast<double>(raw) + offset;
  return k * s * s;
}

// The cap of 9999 is this reading's own range, not kAdcMax.
int PeakToCounts(double watts, double k) {
  if (!(watts > 0.0) || !(k > 0.0)) return 0;
  return clampCounts(std::sqrt(watts / k), 9999);
}

// Resistance falls as temperature rises, so the counts fall too. At 25 C, 10 kOhm gives 4095 * 10
// / 20 = 2047.5, which becomes 2048.
int TemperatureToCounts(double celsius) {
  double r = thermistorKohm(celsius);
  return clampCounts(kAdcMax * r / (r + 10.0), kAdcMax);
}

// For example, 7.025 A gives 2048 counts. A full 14.05 A would give 4096 and is clamped to 4095.
int CurrentToCounts(double amps) { return clampCounts(amps * 4096.0 / kAmpsFullScale, kAdcMax); }

}  // namespace sim

// The board's sensors: physical quantities to the raw counts it reports.
//
// The controller turns counts back with its calibration: power
// W = 4 k off raw below raw = off, k (raw + off)^2 above; a 10 kOhm divider
// over the heat-sink thermistor on a 12-bit reading; 4096 counts of current
// for 14.05 A. The board holds the same law with its own coefficients, so a
// test that gives the controller matching calibration files reads back what
// the board modelled.
#pragma once

#include <cstdint>

namespace sim {

// Detector offsets (counts) and coefficients. The defaults are those the
// controller uses without calibration files.
struct BoardCalibration {
  int offPwrIn = 150;
  int offFwd = 140;
  int offRefl = 100;
  double kFwd = 5.156579e-06;
  double kRefl = 3.3262754e-06;
  double kPwrIn = 5.5078103e-06;
  // Share of the forward power that leaks into the reflected detector, as
  // the controller corrects it (reflected + kDir x forward); kDir <= 0.
  double kDir = -0.007;
};

constexpr int kAdcMax = 4095;
constexpr double kAmpsFullScale = 14.05;

// Counts (0 .. 4095, rounded) that the power law maps to `watts`.
int PowerToCounts(double watts, int offset, double k);
// The controller's law, for tests and for the model's own checks.
double CountsToPower(int raw, int offset, double k);
// The peak reading: watts = k raw^2 (no offset); 0 .. 9999.
int PeakToCounts(double watts, double k);
// Heat-sink thermistor reading for a temperature in degrees C (-40 .. 125).
int TemperatureToCounts(double celsius);
// Current reading for amperes.
int CurrentToCounts(double amps);

}  // namespace sim

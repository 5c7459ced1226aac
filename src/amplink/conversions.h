// Number conversions of the board's readings.
#pragma once

#include <cstdint>

// Thermistor table: 34 pairs of (degrees C, kOhm), resistance decreasing.
extern const float K_T_R[68];

// Watts from a detector reading: linear below the offset, square law above.
float CalcolaWatt(int32_t offset, int32_t raw, float k);
// Degrees C of a 12-bit thermistor reading (10 kOhm divider), limited to
// -10 .. 101.
float CalcolaTemp(int32_t raw);
// A hex digit's value, or -1.
int charToInt(char c);
// SWR from forward and reflected watts: 0 with no measurement, 100 when it
// cannot be measured or is out of range.
float SwrFromPowers(float fwd, float refl);

/*
 * Turns the board's raw detector and thermistor readings into watts, degrees and SWR, with each
 * function standing alone.
 */
#include "amplink/conversions.h"

#include <cmath>

const float K_T_R[68] = {
    -40, 347.808f, -35, 248.591f, -30, 179.973f, -25, 131.832f, -20, 97.679f, -15, 73.119f,
    -10, 55.301f,  -5,  42.257f,  0,   32.582f,  5,   25.324f,  10,  19.847f, 15,  15.679f,
    20,  12.478f,  25,  10.0f,    30,  8.068f,   35,  6.552f,   40,  5.353f,  45,  4.399f,
    50,  3.635f,   55,  3.02f,    60,  2.521f,   65,  2.115f,   70,  1.783f,  75,  1.51f,
    80,  1.284f,   85,  1.096f,   90,  0.939f,   95,  0.808f,   100, 0.698f,  105, 0.605f,
    110, 0.527f,   115, 0.46f,    120, 0.403f,   125, 0.354f,
};

float CalcolaWatt(int32_t offset, int32_t raw, float k) {
  // Both branches give 4*k*offset^2 at raw == offset, so the curve has no step there: offset 10
  // gives 400*k either way.
  if (raw < offset) return 4.0f * k * static_cast<float>(offset) * static_cast<float>(raw);
  float s = static_cast<float>(raw) + static_cast<float>(offset);
  return k * s * s;
}

float CalcolaTemp(int32_t raw) {
  constexpr int kPairs = 34;
  // Divider resistance in kOhm: raw 2048 gives 20480/2047, about 10.005.
  float r = static_cast<float>(raw) * 10.0f / (4095.0f - static_cast<float>(raw));
  int i = 0;
  while (i < kPairs && r <= K_T_R[2 * i + 1]) ++i;
  float t;
  // i stays 0 when r is above the first, coldest resistance, and that includes raw 4095, whose
  // division gives infinity.
  if (i == 0) {
    t = -40.0f;
  } else if (i >= kPairs) {
    // Below the table's last resistance (or a reading the divider cannot
    // give): the hottest entry, not a read past the table.
    t = K_T_R[2 * (kPairs - 1)];
  } else {
    float t0 = K_T_R[2 * (i - 1)], r0 = K_T_R[2 * (i - 1) + 1];
    float t1 = K_T_R[2 * i], r1 = K_T_R[2 * i + 1];
    // Linear between neighbouring entries: r 10.005 lies between 20 C (12.478) and 25 C (10.0) and
    // gives about 24.99 C.
    t = t0 + (r - r0) * (t1 - t0) / (r1 - r0);
  }
  if (t < -10.0f) return -10.0f;
  if (t > 100.0f) return 101.0f;
  return t;
}

int charToInt(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

float SwrFromPowers(float fwd, float refl) {
  float swr = 0.0f;
  if (fwd > 0.3f) {
    if (fwd < refl) {
      swr = 100.0f;
    } else {
      float rho = std::sqrt(refl / fwd);
      // For example, fwd 100 W and refl 4 W give rho 0.2 and an SWR of 1.2/0.8 = 1.5.
      swr = rho == 1.0f ? 100.0f : (1.0f + rho) / (1.0f - rho);
    }
  } else if (refl > 0.5f) {
    swr = 100.0f;
  }
  if (swr > 100.0f || std::isnan(swr)) swr = 100.0f;
  return swr;
}

// The tune memory of the current bank: one table per antenna output.
#pragma once

#include <cstdint>
#include <mutex>

inline constexpr int kTuneSlots = 5000;
inline constexpr int kTuneAntennas = 3;

struct TuneMemEntry {
  uint8_t present = 0;  // nonzero: the slot holds a tune
  uint8_t mode = 0;     // 1 CL, 2 LC, 3 bypass
  uint16_t L = 0;       // inductor step 0..511
  uint16_t C = 0;       // capacitor step 0..511
};

struct TuneMemState {
  // Guards the tables: the display and key threads and the amplifier link
  // thread all reach them.
  mutable std::mutex tuneMemMutex;
  TuneMemEntry tabAtu[kTuneAntennas][kTuneSlots] = {};
};

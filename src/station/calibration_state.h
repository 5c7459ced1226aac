// Calibration of the board's power detectors: three offsets and one row of
// coefficients and limits per frequency segment.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct CalRow {
  uint32_t freqLow = 0;   // Hz, start of the segment
  uint32_t freqHigh = 0;  // Hz, kept; the lookups close a segment at the next row
  float kFwd = 0;
  float kRefl = 0;
  float kPwrIn = 0;
  float kDir = 0;          // directivity correction
  float thrPwrIn = 0;      // W
  float thrCurrent = 0;    // A
  float thrRefl = 0;       // W
  float thrFwd = 0;        // W
  int32_t extra[11] = {};  // row fields 10 to 20, kept as read
};

struct CalibrationState {
  // Filled once at start-up (ReadConfigFile) before any thread reads it.
  std::vector<CalRow> calTab;
  std::atomic<int32_t> calRows{0};
  // Detector offsets in ADC counts.
  std::atomic<int32_t> KostPWRIN{0};
  std::atomic<int32_t> KostFORW{0};
  std::atomic<int32_t> KostREFL{0};
};

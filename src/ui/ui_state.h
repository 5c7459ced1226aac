// Display and user-interface settings and state.
#pragma once

#include <atomic>
#include <cstdint>

struct UiState {
  std::atomic<int32_t> currentScreen{0};
  std::atomic<int32_t> overlayFlags{0};
  std::atomic<int32_t> MessageFlags{0};
  // Microseconds between frames.
  std::atomic<int32_t> frameDelay{0};
  std::atomic<int32_t> shutdownState{0};
  std::atomic<uint8_t> ViewTimeStr{0};
  std::atomic<uint8_t> ViewTemp{0};
  std::atomic<uint8_t> PowerUnits{0};
  std::atomic<int32_t> ViewType{0};
  std::atomic<int32_t> ViewTX{0};
  std::atomic<int32_t> SaveScreenIdx{0};
  std::atomic<uint8_t> EnablePwrPeak{0};
  std::atomic<double> OffsetPlot{0.0};
  std::atomic<int32_t> RefLevelPlot{0};
  std::atomic<int32_t> RefPosPlot{0};
  std::atomic<int32_t> PointDivPlot{0};
  std::atomic<int32_t> Divide{0};
  // 0 off; 1 or 2 when switched on.
  std::atomic<uint8_t> EnableDebug{0};
  // Peak meter: averaging factor, decrement per step, step time, hold time (ms).
  std::atomic<int32_t> fattoremedia{2};
  std::atomic<double> PeakDecrement{1.0};
  std::atomic<int32_t> PeakDecrementTime{1};
  std::atomic<int32_t> TimerPeakSec{3000};
  // Long-press time of the front-panel buttons, seconds.
  std::atomic<double> TIME_LONG_PRESS{0.5};
  // Full-scale values of the needle meters.
  std::atomic<int32_t> number_ofStep_meter_FWD{60};
  std::atomic<int32_t> number_ofStep_meter_REFL{60};
  std::atomic<int32_t> number_ofStep_meter_SWR{60};
  std::atomic<int32_t> number_ofStep_meter_PW{60};
  // Picture drawn by getPng; written and read by the drawing threads.
  char imageName[32] = {};
};

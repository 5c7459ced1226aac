// Tuner settings and the tune value.
#pragma once

#include <atomic>
#include <cstdint>

struct TunerState {
  // The tune value: capacitor, inductor and arrangement bits.
  std::atomic<uint32_t> TuneVal{0};
  // 0 idle; otherwise the search is running.
  std::atomic<uint8_t> AutoTuneRun{0};
  std::atomic<uint8_t> AutoTuneMode{0};
  std::atomic<int32_t> AutoTuneMaxCicli{0};
  std::atomic<float> SWRescAutoTune{0.0f};
  std::atomic<uint8_t> AttenuatorTune{0};
  // Negative: no tuner.
  std::atomic<int8_t> TUNEenabled{0};
  std::atomic<uint8_t> FreqSensIn{0};
  std::atomic<int32_t> FreqPeriodTime{0};
};

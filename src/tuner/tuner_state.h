// Tuner settings and the tune value.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/shared_text.h"

struct TunerState {
  // The tune value: capacitor, inductor and arrangement bits (tune_value.h).
  std::atomic<uint32_t> TuneVal{0};
  // Steps and network mode decoded from TuneVal by ReadTnePar.
  std::atomic<uint32_t> TuneC{0};
  std::atomic<int32_t> TuneL{0};
  // 0 none set, 1 CL, 2 LC, 3 bypass.
  std::atomic<uint8_t> TuneMode{0};
  // 1 while some thread holds the tune-value lock (tune_lock.h).
  std::atomic<uint8_t> SemaforoTuneval{0};
  // Mode caption of the tuner screen, written by SetMode while it is shown.
  SharedText<8> tuneModeLabel;
  // 0 idle; otherwise the search is running.
  std::atomic<uint8_t> AutoTuneRun{0};
  std::atomic<int32_t> TuneState{0};
  // Nonzero: the next search is a fine search around the present value.
  std::atomic<int32_t> TuneFine{0};
  // Handshake bits with the transceiver about tunes started on transmit.
  std::atomic<uint8_t> TuneRixFlags{0};
  std::atomic<uint8_t> AutoTuneMode{0};
  std::atomic<int32_t> AutoTuneMaxCicli{0};
  std::atomic<float> SWRescAutoTune{0.0f};
  std::atomic<uint8_t> AttenuatorTune{0};
  // Negative: no tuner.
  std::atomic<int8_t> TUNEenabled{0};
  std::atomic<uint8_t> FreqSensIn{0};
  std::atomic<int32_t> FreqPeriodTime{0};
};

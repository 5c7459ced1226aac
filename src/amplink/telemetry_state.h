// What the amplifier board reports: its identity and its measurements.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/shared_text.h"

struct BoardIdentity {
  // 255 until the board has answered. Power class '1' is the 120 W model,
  // '0' the 60 W model; region '0' EU, '1' USA.
  std::atomic<uint8_t> boardRegion{0};
  std::atomic<uint8_t> boardPowerClass{0};
  SharedText<33> SerialNumber;  // 32 bytes of the EEPROM and the terminator
  SharedText<33> Company;
  SharedText<7> HWver;
  SharedText<8> boardVersion;
  std::atomic<double> CMmult{0.0};
  // Tuner state digit the board reports ("TU"); nothing else reads it.
  std::atomic<uint8_t> TUstate{0};
};

struct Measurements {
  std::atomic<uint16_t> rawPwrIn{0};
  std::atomic<uint16_t> rawFwd{0};
  std::atomic<uint16_t> rawRefl{0};
  std::atomic<float> PwrInput{0.0f};
  std::atomic<float> PwrFwd{0.0f};
  std::atomic<float> PwrRefl{0.0f};
  // 0 no measurement, 1.0 .. 100.0; 100.0 invalid or protected.
  std::atomic<float> SWR{0.0f};
  // Raw count: 4096 is 14.05 A.
  std::atomic<float> rawCurrent{0.0f};
  std::atomic<float> Temp1{0.0f};
  std::atomic<float> Temp2{0.0f};
  std::atomic<float> PwrPeak{0.0f};
  std::atomic<uint8_t> stFlags1{0};
  std::atomic<uint8_t> stFlags2{0};
  std::atomic<uint8_t> stAlarm{0};
  std::atomic<uint8_t> stFlags4{0};
  std::atomic<int32_t> FreqMeasured{0};
  // The temperature log was restarted at the first transmission of this run.
  std::atomic<uint8_t> tempLogResetDone{0};
};

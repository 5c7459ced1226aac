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

// Bits of stFlags1 (status position 2).
enum StFlags1Bit : uint8_t {
  kSt1CoaxRxTx = 0x01,  // "Coax:RX+TX": a tune or test carrier first sets input antenna 0
  kSt1Pad2dB = 0x04,    // the 2 dB attenuator pad is in
  kSt1Pad3dB = 0x08,    // the 3 dB attenuator pad is in
};

// Bits of stFlags2 (status position 3).
enum StFlags2Bit : uint8_t {
  kSt2Transmit = 0x01,    // the amplifier is keyed
  kSt2Alarm = 0x02,       // the protection has tripped
  kSt2AlarmLatch = 0x04,  // the trip is latched until cleared
  kSt2ProtBypass = 0x08,  // the amplifier is out of the line (protection or "AB1;")
};

// Bits of stAlarm (status positions 28-29): what tripped the protection.
enum StAlarmBit : uint8_t {
  kStAlarmIOut = 0x01,        // "I OUT": output current
  kStAlarmRefl = 0x02,        // "REFL": reflected power
  kStAlarmFwd = 0x04,         // "FWD": forward power
  kStAlarmSensPw = 0x08,      // "SENS PW": power sensor
  kStAlarmFilterTx = 0x10,    // "FILTER TX": transmit filter
  kStAlarmPwrIn = 0x20,       // input power
  kStAlarmStandby = 0x40,     // band not allowed: the board stands by
  kStAlarmBoardReset = 0x80,  // the board has restarted
};
// The alarms that are a board fault (error 15) or a stand-by (error 19).
constexpr uint8_t kStAlarmFaults =
    kStAlarmIOut | kStAlarmRefl | kStAlarmFwd | kStAlarmSensPw | kStAlarmFilterTx | kStAlarmStandby;

// Bits of stFlags4 (status position 30); no other bit is read.
enum StFlags4Bit : uint8_t {
  kSt4WakeUp = 0x08,  // a wake-up event: ends the screen saver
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

// The amplifier reports that it is keyed.
inline bool isTransmitting(const Measurements& m) { return (m.stFlags2 & kSt2Transmit) != 0; }

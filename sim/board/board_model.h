// The amplifier board: its settings, its EEPROM and its telemetry model.
//
// handle() takes one command text (CRC digits already checked and removed,
// ';' included) and returns the reply text the board sends back (';'
// included, CRC digits not yet added). Every method locks, so a test thread
// may read and change the board while the simulator's thread serves the line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "board/board_sensors.h"
#include "board/load_model.h"

namespace sim {

enum class BoardClass { k60W, k120W };

// Bits of the error byte (status positions 28-29).
enum BoardAlarm : uint8_t {
  kAlarmCurrent = 0x01,    // output current over its threshold
  kAlarmReflected = 0x02,  // reflected power over its threshold
  kAlarmForward = 0x04,    // forward power over its threshold
  kAlarmSensor = 0x08,     // power sensor fault
  kAlarmFilter = 0x10,     // wrong transmit filter
  kAlarmInput = 0x20,      // input power over its threshold
  kAlarmBand = 0x40,       // band not allowed: stand-by
  kAlarmReset = 0x80,      // the board has restarted
};

// Bits of the first status flag digit.
enum BoardFlags1 : uint8_t {
  kFlag1Extra = 0x03,  // the bits other than the pads, which only a test sets
  kFlag1Pad2dB = 0x04,
  kFlag1Pad3dB = 0x08,
};

// Bits of the second status flag digit.
enum BoardFlags2 : uint8_t {
  kFlag2Transmitting = 0x01,
  kFlag2Alarm = 0x02,
  kFlag2AlarmLatch = 0x04,
  kFlag2ProtectionBypass = 0x08,  // amplifier out of the line: protection or "AB1;"
};
// The bits a protection trip sets and "CPFFFF;" clears; the transmit bit is
// live.
constexpr uint8_t kFlag2Trip = kFlag2Alarm | kFlag2AlarmLatch | kFlag2ProtectionBypass;

constexpr int kEepromPageSize[4] = {32, 32, 8, 11};

// Everything the board holds, as a copy for tests.
struct BoardState {
  BoardClass boardClass = BoardClass::k60W;
  std::string version;                                    // 7 characters, "VSM" reply
  bool pad3dB = false;                                    // "AT" first digit
  bool pad2dB = false;                                    // "AT" second digit
  bool bypass = false;                                    // "AB1;": amplifier out of the line
  int antenna = 1;                                        // "SA%d;", 1 .. 3
  int inputAntenna = 0;                                   // "AN%d;"
  uint32_t tuneValue = 0;                                 // "MT1%08X;"
  uint64_t frequency = 0;                                 // "FA%011lu;", Hz
  int freqSensIn = 0;                                     // "FS" first digit
  int freqPeriod = 0;                                     // "FS" four digits
  int fanMode = 0;                                        // "FN" mode digit: 1 or 2, 0 never set
  int fanSpeed = 0;                                       // percent
  std::array<int, 4> thresholds{4095, 4095, 1500, 3700};  // "TS": in, fwd, refl, current
  std::array<int, 4> protectionParams{};                  // "PS"
  std::array<int, 2> genericMode{};                       // "GM"
  std::string general = "0000000000";                     // "GS", 10 characters
  uint8_t relayByte = 0;                                  // "SF30000%02x;"
  bool protectionMode = false;                            // "MP1;" on, "MP0;" off
  bool resetArmed = false;                                // "MR0;" received
  std::string multiplier;                                 // last "CM" value text
  uint8_t alarm = 0;                                      // error byte
  uint8_t flags2 = 0;       // latch, alarm and protection bypass bits (transmit bit is live)
  uint8_t flags1Extra = 0;  // bits other than the pads, as set by a test
  uint8_t flags4 = 0;
  int restarts = 0;                   // board restarts ("MR1;" or injected)
  std::array<std::string, 4> eeprom;  // raw bytes of the four pages
  // Model inputs.
  double driveWatts = 0.0;
  double loadSwr = 1.0;            // what the load model gives now
  uint32_t measuredFrequency = 0;  // "FM;" reply, Hz
  std::array<double, 2> temperature{30.0, 28.0};

  bool operator==(const BoardState&) const = default;
};

// Heat in the two heat sinks. Each sensor follows a first-order law
//   dT/dt = (ambient + P x kelvinPerWatt / (1 + fanGain x fan / 100) - T) / tau
// with P the power the transistors dissipate (supply power less what goes
// out as RF) and fan the commanded speed in percent. The time constants are
// in seconds of the model's clock, so a test on a fast bench clock heats
// the sink in moments.
struct HeatParams {
  double ambient = 25.0;
  std::array<double, 2> tauSeconds{90.0, 150.0};
  // Steady rise per dissipated watt with the fan stopped.
  std::array<double, 2> kelvinPerWatt{0.9, 0.6};
  // The fan at 100 % divides the thermal resistance by 1 + fanGain.
  double fanGain = 1.5;
};

// One status reading, in physical units and in the counts sent.
struct BoardReading {
  double inputWatts = 0, forwardWatts = 0, reflectedWatts = 0, amps = 0;
  double dissipatedWatts = 0;
  int rawPwrIn = 0, rawFwd = 0, rawRefl = 0, rawCurrent = 0, rawTemp1 = 0, rawTemp2 = 0;
  int rawPeak = 0;
};

class BoardModel {
 public:
  explicit BoardModel(BoardClass boardClass = BoardClass::k60W);

  // One command in, one reply out.
  std::string handle(const std::string& command);

  BoardState state() const;

  // Model inputs.
  void setDrive(double watts);
  void setGainDb(double db);
  void setLoad(std::shared_ptr<const LoadModel> load);  // null: matched load
  void setLoadSwr(double swr);                          // a fixed-SWR load
  void setMeasuredFrequency(uint32_t hz);
  // Sets a heat-sink temperature; with heat on, it evolves from there.
  void setTemperature(int sensor, double celsius);
  // Heat on: the temperatures follow the dissipated power and the fan. The
  // model steps by the time `clockMs` (milliseconds, any origin) has moved
  // between two status replies; without a clock only advanceHeat() moves
  // it. Heat is off by default: the temperatures stay as set.
  void enableHeat(const HeatParams& params, std::function<int64_t()> clockMs = {});
  void disableHeat();
  // The air around the heat sinks, degrees C (with heat on).
  void setAmbient(double celsius);
  // Steps the heat model by `seconds` at the present power and fan.
  void advanceHeat(double seconds);
  void setCalibration(const BoardCalibration& cal);
  void setSupplyVolts(double volts);
  void setStatusWithPeak(bool on);
  // Threshold checks against the "TS" limits while transmitting (on by default).
  void setAutoProtection(bool on);
  void setVersion(const std::string& version);
  // Replaces an EEPROM page (0 .. 3); bytes beyond the page size are cut,
  // missing ones are zero.
  void setEepromPage(int page, const std::string& bytes);

  // Faults of the board itself.
  void raiseAlarm(uint8_t bits);  // error byte bits, latched as a trip
  void setFlags(uint8_t flags1Extra, uint8_t flags4);
  void restart();  // power-on state, error byte bit 7

  // The reading the next status reply would carry.
  BoardReading reading() const;

 private:
  std::string handleLocked(const std::string& cmd);
  std::string status();
  BoardReading readingLocked() const;
  double reflectionLocked() const;
  void tripLocked(uint8_t bits);
  void powerOnLocked();
  void advanceHeatLocked(double seconds);
  void followClockLocked();
  double powerRatingLocked() const { return state_.boardClass == BoardClass::k120W ? 120 : 60; }

  mutable std::mutex m_;
  BoardState state_;
  BoardCalibration cal_;
  std::shared_ptr<const LoadModel> load_;
  double gainDb_;
  double supplyVolts_;
  bool statusWithPeak_ = true;
  bool autoProtection_ = true;
  bool heatOn_ = false;
  HeatParams heat_;
  std::function<int64_t()> heatClock_;
  int64_t heatClockLast_ = 0;
};

// The two letters of a command, or "??" when they are not printable.
std::string CommandCode(const std::string& text);

// The four EEPROM pages of a fresh board of the class.
std::array<std::string, 4> DefaultEeprom(BoardClass boardClass);

}  // namespace sim

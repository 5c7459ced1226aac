// The simulated front-panel controller on the two-wire line (data on pin 4,
// clock on pin 6). It takes a command byte, most significant bit first, one
// bit per falling clock edge while the host drives the data line; when the
// host turns the line round it clocks out a 12-bit reply, one bit per
// falling edge. It is told about the edges by the GPIO register model and is
// guarded by that model's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

class FrontPanelController {
 public:
  explicit FrontPanelController(bool board120w = false);

  // Line events from the register model.
  void clockFell(bool data);
  // The host drives the data line (true) or has turned it into an input.
  void hostDrivesData(bool drives);
  // Whether the controller drives the data line, and the level it drives.
  bool driving() const { return driving_; }
  bool level() const { return bit_; }

  // The command bytes received, in order: all of them, or about the last
  // `limit` once a limit is set (a bench that runs for hours sets it).
  const std::vector<uint8_t>& commands() const { return commands_; }
  void setLogLimit(size_t limit) { logLimit_ = limit; }
  size_t logLimit() const { return logLimit_; }
  // Exchanges that did not have 8 command bits or 12 reply clocks.
  int framingErrors() const { return framingErrors_; }
  // Switched off by command 0x85; afterwards the controller is silent.
  bool poweredOff() const { return poweredOff_; }
  // True once after the power went off.
  bool takePowerOff();

  // What it answers: the version (0xD0), the three supply readings in volts
  // (0xD1 12 V rail, 0xD2 15 V rail, 0xD3 amplifier supply), the status
  // byte (commands whose low three bits are 5).
  void setVersion(uint8_t v) { version_ = v; }
  void setSupplies(double v12, double v15, double vAmp);
  void setStatus(uint8_t s) { status_ = s; }
  uint8_t status() const { return status_; }
  // Every reply forced to this 12-bit value (a stuck line: 0xFFF or 0);
  // nullopt for the normal answers.
  void setReplyOverride(std::optional<uint16_t> reply) { override_ = reply; }

  // The raw reading for `volts` on this board's divider.
  uint8_t rawFor(double volts) const;

 private:
  uint16_t answer(uint8_t command) const;

  bool board120w_;
  bool replying_ = false;
  int bits_ = 0;  // command bits taken, or reply bits given
  uint8_t command_ = 0;
  uint16_t reply_ = 0;
  bool driving_ = false;
  bool bit_ = false;
  std::vector<uint8_t> commands_;
  size_t logLimit_ = 0;
  int framingErrors_ = 0;
  bool poweredOff_ = false;
  bool powerOffUnseen_ = false;
  uint8_t version_ = 0x17;
  uint8_t raw12_ = 0, raw15_ = 0, rawAmp_ = 0;
  uint8_t status_ = 0x01;
  std::optional<uint16_t> override_;
};

}  // namespace sim

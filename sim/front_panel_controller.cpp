/*
 * Models the controller's side of the two-wire exchange as a small state machine. clockFell shifts
 * command bits in until eight are taken. hostDrivesData(false) turns a whole command into a reply
 * from answer() and starts the reply phase. Later falling edges shift the 12-bit reply out, and
 * hostDrivesData(true) ends the exchange. bits_ counts in both phases and is reset at each turn of
 * the line, and a wrong count adds a framing error. Once 0x85 has been answered and the host takes
 * the line back, every event is ignored.
 */
#include "front_panel_controller.h"

#include <cmath>

#include "bounded_log.h"

namespace sim {

namespace {
constexpr int kCommandBits = 8;
constexpr int kReplyBits = 12;
constexpr uint8_t kPowerOff = 0x85;
}  // namespace

FrontPanelController::FrontPanelController(bool board120w) : board120w_(board120w) {
  // The 60 W model runs its stage from about 13.8 V, the 120 W one from 48 V.
  setSupplies(12.0, 15.0, board120w ? 48.0 : 13.8);
}

uint8_t FrontPanelController::rawFor(double volts) const {
  // The controller's converter reads 3.3 V full scale (255) behind a divider
  // of 18 to 118 (60 W) or 348 (120 W).
  double divider = board120w_ ? 348.0 : 118.0;
  // Example: 12 V on the 60 W board gives 12*255*18/(3.3*118) = 141.45, which rounds to 141. 48 V
  // on the 120 W board gives 191.85, which rounds to 192.
  double raw = std::round(volts * 255.0 * 18.0 / (3.3 * divider));
  // Clamping makes negative or over-range voltages read 0 or 255 instead of wrapping in the cast.
  return static_cast<uint8_t>(raw < 0 ? 0 : raw > 255 ? 255 : raw);
}

void FrontPanelController::setSupplies(double v12, double v15, double vAmp) {
  raw12_ = rawFor(v12);
  raw15_ = rawFor(v15);
  rawAmp_ = rawFor(vAmp);
}

uint16_t FrontPanelController::answer(uint8_t command) const {
  if (override_) return *override_ & 0xFFF;
  switch (command) {
    case 0xD0:
      return version_;
    case 0xD1:
      return raw12_;
    case 0xD2:
      return raw15_;
    case 0xD3:
      return rawAmp_;
    default:
      // Any other command whose low bits are binary 101 gets the status byte, so 0x85 itself is
      // answered with the status. All other commands answer 0.
      return (command & 7) == 5 ? status_ : 0;
  }
}

void FrontPanelController::clockFell(bool data) {
  if (poweredOff_) return;
  if (!replying_) {
    if (bits_ < kCommandBits) {
      command_ = static_cast<uint8_t>((command_ << 1) | (data ? 1 : 0));
      ++bits_;
    } else {
      // Clocks past the eighth are counted but do not shift, so the command keeps its first eight
      // bits.
      ++framingErrors_;
    }
    return;
  }
  if (bits_ < kReplyBits) {
    // Bit 11 goes out first: with bits_ at 0 the shift is 11, and the last clock sends bit 0.
    bit_ = ((reply_ >> (kReplyBits - 1 - bits_)) & 1) != 0;
    driving_ = true;
    ++bits_;
  } else {
    ++framingErrors_;
  }
}

void FrontPanelController::hostDrivesData(bool drives) {
  if (poweredOff_) return;
  if (!drives) {
    // The host listens: a whole command gets its reply.
    if (!replying_ && bits_ == kCommandBits) {
      commands_.push_back(command_);
      TrimLog(commands_, logLimit_);
      reply_ = answer(command_);
      replying_ = true;
    } else if (bits_ != 0) {
      ++framingErrors_;
    }
    bits_ = 0;
    command_ = 0;
    return;
  }
  if (!replying_) return;
  if (bits_ != kReplyBits) ++framingErrors_;
  replying_ = false;
  driving_ = false;
  bits_ = 0;
  // The power-off takes effect only after its reply has been clocked out and the host drives the
  // line again. takePowerOff then reports it once.
  if (!commands_.empty() && commands_.back() == kPowerOff) {
    poweredOff_ = true;
    powerOffUnseen_ = true;
  }
}

bool FrontPanelController::takePowerOff() {
  bool seen = powerOffUnseen_;
  powerOffUnseen_ = false;
  return seen;
}

}  // namespace sim

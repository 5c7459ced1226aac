// The physical tuner and its antennas as the board simulator's load: the
// reflection the amplifier output sees through the L network the relays of
// the tune value form, at the RF frequency.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "antenna.h"
#include "board/load_model.h"
#include "tuner_model.h"

namespace sim {

class TunerLoadModel : public LoadModel {
 public:
  explicit TunerLoadModel(std::shared_ptr<TunerLoad> tuner) : tuner_(std::move(tuner)) {}
  // No reflection without a frequency: there is no carrier to reflect.
  double reflection(uint32_t tuneValue, uint32_t frequencyHz) const override;
  TunerLoad& tuner() const { return *tuner_; }

 private:
  std::shared_ptr<TunerLoad> tuner_;
};

// The antennas the bench offers by name; null for an unknown name.
//   dipole20  half-wave dipole for 20 m (resonant at 14.2 MHz)
//   dipole40  half-wave dipole for 40 m (resonant at 7.1 MHz)
//   vertical  7 m vertical over 15 ohm of ground loss (short below 10 MHz)
//   wire      25 m end-fed random wire (mismatched nearly everywhere)
//   50ohm     a dummy load
AntennaPtr BuiltInAntenna(const std::string& name);
const std::vector<std::string>& BuiltInAntennaNames();

}  // namespace sim

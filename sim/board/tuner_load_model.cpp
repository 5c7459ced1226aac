/*
 * Adapts the tuner model to the board's LoadModel interface. The tuner's reflected power fraction
 * becomes an amplitude reflection. It also maps antenna names to built-in antennas.
 */
#include "board/tuner_load_model.h"

#include <climits>
#include <cmath>

namespace sim {

double TunerLoadModel::reflection(uint32_t tuneValue, uint32_t frequencyHz) const {
  if (frequencyHz == 0 || tuner_ == nullptr) return 0.0;
  // Frequencies above INT32_MAX are clamped, because evaluate takes a signed value.
  int32_t hz = frequencyHz > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frequencyHz);
  double fraction = tuner_->evaluate(tuneValue, hz).reflectedFraction;
  if (!(fraction > 0.0)) return 0.0;  // also NaN
  // The fraction is of power, so its square root is the amplitude: 0.25 gives 0.5. NaN gives 0 and
  // anything at or above 1 gives 1.
  return fraction >= 1.0 ? 1.0 : std::sqrt(fraction);
}

const std::vector<std::string>& BuiltInAntennaNames() {
  static const std::vector<std::string> names = {"dipole20", "dipole40", "vertical", "wire",
                                                 "50ohm"};
  return names;
}

// The names must stay in step with BuiltInAntennaNames.
AntennaPtr BuiltInAntenna(const std::string& name) {
  if (name == "dipole20") return dipole(14.2e6);
  if (name == "dipole40") return dipole(7.1e6);
  if (name == "vertical") return shortVertical();
  if (name == "wire") return randomWire();
  if (name == "50ohm") return resistiveLoad(50.0);
  return nullptr;
}

}  // namespace sim

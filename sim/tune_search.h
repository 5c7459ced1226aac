// The best setting the tuner can reach for a load, found by trying every
// one: bypass and both arrangements with all 512 x 512 steps. A reference
// for the controller's own tune search and for choosing test loads.
#pragma once

#include "tuner_model.h"

namespace sim {

struct BestMatch {
  TunerSetting setting;
  uint32_t tuneValue = 0;
  MatchResult match;  // the setting evaluated in full
};

// Ties keep the first setting met: bypass, then CL, then LC, each by
// inductor step then capacitor step, so the fewest components win.
BestMatch findBestMatch(const TunerNetwork& network, double hz, Impedance load);

}  // namespace sim

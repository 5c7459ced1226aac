// What the amplifier's output sees: the antenna seen through the tuner.
//
// The board simulator asks its load model how much of the forward power comes
// back for the relays the controller has set (the tune value, bit layout of
// the tuner word) at the RF frequency. A physical tuner and antenna model
// plugs in here; the default is a load of fixed SWR that ignores the relays.
#pragma once

#include <cstdint>

namespace sim {

class LoadModel {
 public:
  virtual ~LoadModel() = default;
  // Magnitude of the reflection coefficient, 0 (matched) to 1 (open/short),
  // for the tune value and the RF frequency in Hz (0 when none is known).
  // Called from the board simulator's thread, under its lock.
  virtual double reflection(uint32_t tuneValue, uint32_t frequencyHz) const = 0;
};

// SWR to |reflection coefficient| and back; SWR below 1 counts as 1.
double ReflectionFromSwr(double swr);
double SwrFromReflection(double rho);

class FixedSwrLoad : public LoadModel {
 public:
  explicit FixedSwrLoad(double swr) : rho_(ReflectionFromSwr(swr)) {}
  double reflection(uint32_t, uint32_t) const override { return rho_; }

 private:
  double rho_;
};

}  // namespace sim

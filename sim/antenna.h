// Antenna loads for the simulated tuner: the impedance an antenna presents
// at the tuner's output, as a function of frequency.
//
// The wire antennas use a lossy open-line model: a dipole behaves like an
// open-ended transmission line of the length of one leg, Z = Z0 coth(a + jb),
// with b = (pi/2) f/f0 (f0 the first resonance) and Z0 the antenna's mean
// characteristic impedance 120 (ln(2h/r) - 1). The loss term a stands for
// the radiation: it is set so that the feed resistance at resonance is R0
// (73 ohm for a dipole) and grows as (f/f0)^3 below resonance (a short
// dipole's radiation resistance falls with the square of its length) and as
// sqrt(f/f0) above it (the resonant resistance of longer wires rises only
// slowly). This gives the right sign and size of reactance off resonance,
// about 2 kohm to 10 kohm at the first anti-resonance, and wires many
// wavelengths long settle towards Z0. A monopole over ground is half of the
// dipole of twice its length, plus the loss resistance of its ground system.
#pragma once

#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace sim {

using Impedance = std::complex<double>;

class Antenna {
 public:
  virtual ~Antenna() = default;
  // Feed impedance in ohm at a frequency in Hz (> 0).
  virtual Impedance impedance(double hz) const = 0;
  // A short description for logs and benchmark labels.
  virtual std::string name() const = 0;
};

using AntennaPtr = std::shared_ptr<const Antenna>;

// The same impedance at every frequency (a dummy load, or a test's R+jX).
AntennaPtr resistiveLoad(double ohms);
AntennaPtr fixedLoad(Impedance z);

// A measured or made-up sweep: R and X interpolated linearly between the
// points (sorted here), held constant beyond the first and last point.
struct ImpedancePoint {
  double hz;
  Impedance z;
};
AntennaPtr tableLoad(std::vector<ImpedancePoint> points);

// A centre-fed half-wave dipole in free space with its first resonance at
// resonantHz (73 ohm there).
AntennaPtr dipole(double resonantHz, double wireRadiusM = 1e-3);

// A vertical of the given height over a radial system with the given loss;
// default 7 m of 15 mm tubing, resonant near 10 MHz and short on the low bands.
AntennaPtr shortVertical(double heightM = 7.0, double groundLossOhm = 15.0,
                         double radiusM = 7.5e-3);

// An end-fed wire against a counterpoise: high impedance near its half-wave
// multiples, low near its odd quarter-wave multiples.
AntennaPtr randomWire(double lengthM = 25.0, double groundLossOhm = 20.0,
                      double wireRadiusM = 1e-3);

}  // namespace sim

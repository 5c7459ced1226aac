/*
 * Builds the antenna loads the simulated tuner sees, all behind the Antenna interface: a fixed
 * impedance, a table interpolated linearly, and a lossy open-line model used by the dipole, the
 * vertical and the end-fed wire. The factory functions at the end work out each model's first
 * resonance and characteristic impedance and return a shared object that is only asked
 * impedance(hz) and name(). The open-line model fixes its loss constant so that the resonance
 * comes out right: coth(a0 + j pi/2) equals tanh(a0), so the feed impedance there is Z0 tanh(a0) =
 * R0, plus any series loss.
 */
#include "antenna.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {
namespace {

constexpr double kSpeedOfLight = 299792458.0;
constexpr double kPi = 3.14159265358979323846;
// Physical length of a resonant wire relative to the free-space quarter wave
// (end effect of thin wire).
constexpr double kEndEffect = 0.95;

// The text is cut at 95 characters by snprintf rather than overrunning the buffer.
std::string format(const char* fmt, double a, double b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

class FixedLoad : public Antenna {
 public:
  explicit FixedLoad(Impedance z) : z_(z) {}
  Impedance impedance(double) const override { return z_; }
  std::string name() const override { return format("fixed %.1f%+.1fj ohm", z_.real(), z_.imag()); }

 private:
  Impedance z_;
};

// The constructor's sort by frequency is what the upper_bound search in impedance depends on.
class TableLoad : public Antenna {
 public:
  explicit TableLoad(std::vector<ImpedancePoint> points) : points_(std::move(points)) {
    std::sort(points_.begin(), points_.end(),
              [](const ImpedancePoint& a, const ImpedancePoint& b) { return a.hz < b.hz; });
  }
  // Example: points at 1 MHz (50 ohm) and 3 MHz (100+20j ohm); at 2 MHz t is 0.5 and the result is
  // 75+10j ohm. An empty table answers 50 ohm.
  Impedance impedance(double hz) const override {
    if (points_.empty()) return 50.0;
    if (hz <= points_.front().hz) return points_.front().z;
    if (hz >= points_.back().hz) return points_.back().z;
    // hz lies strictly inside the table here, so hi is never the first point, lo = hi - 1 is valid
    // and hi->hz - lo->hz is above zero even with repeated frequencies.
    auto hi = std::upper_bound(points_.begin(), points_.end(), hz,
                               [](double f, const ImpedancePoint& p) { return f < p.hz; });
    auto lo = hi - 1;
    double t = (hz - lo->hz) / (hi->hz - lo->hz);
    return lo->z + t * (hi->z - lo->z);
  }
  std::string name() const override {
    // The point count goes through format's double arguments, printed with no decimals.
    return format("table of %.0f points from %.0f Hz", static_cast<double>(points_.size()),
                  points_.empty() ? 0.0 : points_.front().hz);
  }

 private:
  std::vector<ImpedancePoint> points_;
};

// One leg (or the monopole) as a lossy open line; see antenna.h.
class OpenLineAntenna : public Antenna {
 public:
  OpenLineAntenna(std::string label, double resonantHz, double z0, double r0, double seriesR)
      : label_(std::move(label)),
        f0_(resonantHz),
        z0_(z0),
        a0_(std::atanh(std::min(r0 / z0, 0.99))),
        seriesR_(seriesR) {}

  Impedance impedance(double hz) const override {
    double ratio = hz / f0_;
    // Example: at half the resonant frequency the loss is a0 / 8; at four times it the loss is 2
    // a0.
    double a = ratio <= 1.0 ? a0_ * ratio * ratio * ratio : a0_ * std::sqrt(ratio);
    // b is pi/2 at resonance and pi at twice the resonant frequency, where coth(a + j pi) equals
    // coth(a), which is large for a small a: the anti-resonance.
    double b = 0.5 * kPi * ratio;
    // coth(a + jb) = cosh / sinh, finite for every a > 0.
    Impedance g(a, b);
    return z0_ * std::cosh(g) / std::sinh(g) + seriesR_;
  }
  std::string name() const override { return label_; }

 private:
  std::string label_;
  double f0_, z0_, a0_, seriesR_;
};

// Example: a 5 m leg of 1 mm radius gives 120 (ln(10000) - 1), about 985 ohm.
double dipoleZ0(double legM, double radiusM) {
  return 120.0 * (std::log(2.0 * legM / radiusM) - 1.0);
}

}  // namespace

AntennaPtr resistiveLoad(double ohms) { return std::make_shared<FixedLoad>(Impedance(ohms, 0.0)); }

AntennaPtr fixedLoad(Impedance z) { return std::make_shared<FixedLoad>(z); }

AntennaPtr tableLoad(std::vector<ImpedancePoint> points) {
  return std::make_shared<TableLoad>(std::move(points));
}

AntennaPtr dipole(double resonantHz, double wireRadiusM) {
  // Example: 14 MHz gives a free-space quarter wave of 5.35 m and a leg of 5.09 m, labelled as
  // 10.17 m overall.
  double leg = kEndEffect * kSpeedOfLight / (4.0 * resonantHz);
  return std::make_shared<OpenLineAntenna>(
      format("dipole resonant at %.3f MHz (%.2f m)", resonantHz / 1e6, 2.0 * leg), resonantHz,
      dipoleZ0(leg, wireRadiusM), 73.0, 0.0);
}

AntennaPtr shortVertical(double heightM, double groundLossOhm, double radiusM) {
  // The first resonance follows from the height: 7 m gives about 10.17 MHz.
  double f0 = kEndEffect * kSpeedOfLight / (4.0 * heightM);
  return std::make_shared<OpenLineAntenna>(
      format("vertical %.1f m, ground loss %.0f ohm", heightM, groundLossOhm), f0,
      0.5 * dipoleZ0(heightM, radiusM), 36.5, groundLossOhm);
}

AntennaPtr randomWire(double lengthM, double groundLossOhm, double wireRadiusM) {
  // Example: 25 m of wire resonates first near 2.85 MHz.
  double f0 = kEndEffect * kSpeedOfLight / (4.0 * lengthM);
  return std::make_shared<OpenLineAntenna>(
      format("end-fed wire %.1f m, counterpoise loss %.0f ohm", lengthM, groundLossOhm), f0,
      0.5 * dipoleZ0(lengthM, wireRadiusM), 36.5, groundLossOhm);
}

}  // namespace sim

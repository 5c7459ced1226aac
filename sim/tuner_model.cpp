/*
 * Evaluates the tuner's L network for a setting, a frequency and a load, and converts tune-value
 * words to settings and back. TunerNetwork turns a bank step into a series impedance or shunt
 * admittance, with loss taken from the component Q. Its evaluate solves the chosen arrangement
 * with a unit input voltage or current, giving the input impedance and the share of accepted power
 * that reaches the load. fromInput then derives gamma, SWR and the power fractions from those two.
 * TunerLoad keeps one antenna per port behind a mutex plus an atomic selected port, and evaluates
 * whichever antenna is selected.
 */
#include "tuner_model.h"

#include <cmath>
#include <limits>

#include "tuner/tune_value.h"

namespace sim {
namespace {

constexpr double kTwoPi = 6.28318530717958647692;
// Below this an impedance or admittance counts as a short.
constexpr double kTiny = 1e-12;

// Loss per unit reactance is 1/Q. A Q that is zero, negative or infinite gives no loss, which is
// how lossless() works. With Q 120 and the full inductor bank at 289 ohm, the loss resistance is
// about 2.4 ohm.
double lossFactor(double q) { return q > 0.0 && std::isfinite(q) ? 1.0 / q : 0.0; }

MatchResult fromInput(Impedance zin, double efficiency) {
  MatchResult r;
  r.zin = zin;
  r.gamma = (zin - kReferenceOhms) / (zin + kReferenceOhms);
  // A |gamma| above 1 is held at 1, so reflectedFraction never exceeds 1. Example: zin 100 ohm
  // gives gamma 1/3, SWR 2 and a reflected fraction of 1/9.
  double mag = std::min(std::abs(r.gamma), 1.0);
  r.swr = swrFromGamma(mag);
  r.reflectedFraction = mag * mag;
  r.efficiency = efficiency;
  r.deliveredFraction = (1.0 - r.reflectedFraction) * efficiency;
  return r;
}

// A total reflection: open input (gamma 1) or shorted input (gamma -1).
MatchResult totalReflection(bool open) {
  MatchResult r;
  r.zin = open ? std::numeric_limits<double>::infinity() : 0.0;
  r.gamma = open ? 1.0 : -1.0;
  r.swr = kMaxSwr;
  r.reflectedFraction = 1.0;
  r.efficiency = 0.0;
  r.deliveredFraction = 0.0;
  return r;
}

// Efficiency is load power over input power, capped at 1. It is 0 when the input takes no real
// power.
double ratio(double num, double den) { return den > 0.0 ? std::min(num / den, 1.0) : 0.0; }

}  // namespace

TunerComponents TunerComponents::lossless() {
  TunerComponents c;
  c.inductorQ = std::numeric_limits<double>::infinity();
  c.capacitorQ = std::numeric_limits<double>::infinity();
  return c;
}

TunerSetting settingFromTuneValue(uint32_t tuneValue) {
  TunerSetting s;
  s.c = DecodeCapacitaFromTuneval(tuneValue);
  s.l = static_cast<uint32_t>(DecodeInduttanzaFromTuneval(tuneValue));
  // Only a word whose mode bits equal exactly the CL bit or exactly the LC bit selects that
  // arrangement. Both bits set, or neither, leaves bypass.
  switch (tuneValue & kTuneModeMask) {
    case kTuneClBit:
      s.arrangement = Arrangement::CL;
      break;
    case kTuneLcBit:
      s.arrangement = Arrangement::LC;
      break;
    default:
      s.arrangement = Arrangement::Bypass;
  }
  return s;
}

uint32_t tuneValueFromSetting(const TunerSetting& setting) {
  uint8_t mode = setting.arrangement == Arrangement::CL   ? kTuneModeCL
                 : setting.arrangement == Arrangement::LC ? kTuneModeLC
                                                          : kTuneModeBypass;
  return MakeTuneValue(setting.c, setting.l, mode);
}

double swrFromGamma(double magnitude) {
  // Written as !(magnitude < 1) so that a NaN, as well as 1 and above, gives kMaxSwr. Example: 0.5
  // gives 1.5 / 0.5 = 3.
  if (!(magnitude < 1.0)) return kMaxSwr;
  return std::min((1.0 + magnitude) / (1.0 - magnitude), kMaxSwr);
}

Impedance TunerNetwork::seriesImpedance(uint32_t l, double hz) const {
  double x = kTwoPi * hz * inductance(l);
  return {x * lossFactor(parts_.inductorQ), x};
}

Admittance TunerNetwork::shuntAdmittance(uint32_t c, double hz) const {
  double b = kTwoPi * hz * capacitance(c);
  return {b * lossFactor(parts_.capacitorQ), b};
}

// Each branch computes load power and input power at the same unit drive, so their ratio is the
// network's efficiency.
MatchResult TunerNetwork::evaluate(const TunerSetting& s, double hz, Impedance load) const {
  if (s.arrangement == Arrangement::Bypass) {
    if (!std::isfinite(std::abs(load))) return totalReflection(true);
    return fromInput(load, 1.0);
  }
  Impedance zl = seriesImpedance(s.l, hz);
  Admittance yc = shuntAdmittance(s.c, hz);
  if (s.arrangement == Arrangement::CL) {
    // Unit voltage on the input: the series branch carries 1 / (load + coil).
    Impedance branch = load + zl;
    if (std::abs(branch) < kTiny) return totalReflection(false);
    Admittance yin = yc + 1.0 / branch;
    if (std::abs(yin) < kTiny) return totalReflection(true);
    // With a unit input voltage the branch current is 1/branch, so load power is
    // Re(load)/|branch|^2. Input power is Re(yin).
    double pLoad = load.real() / std::norm(branch);
    return fromInput(1.0 / yin, ratio(pLoad, yin.real()));
  }
  // LC: unit current into the input; the node voltage is 1 / (load || C).
  if (std::abs(load) < kTiny) return fromInput(zl, 0.0);
  Admittance node = 1.0 / load + yc;
  if (std::abs(node) < kTiny) return totalReflection(true);
  Impedance zin = zl + 1.0 / node;
  // With a unit input current the node voltage is 1/node, so load power is Re(1/load)/|node|^2.
  // Input power is Re(zin).
  double pLoad = (1.0 / load).real() / std::norm(node);
  return fromInput(zin, ratio(pLoad, zin.real()));
}

TunerLoad::TunerLoad(const TunerComponents& components) : network_(components) {
  antennas_.fill(resistiveLoad(kReferenceOhms));
}

bool TunerLoad::setAntenna(AntennaPtr antenna, int port) {
  if (!antenna || port < 0 || port >= kPorts) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  antennas_[static_cast<size_t>(port)] = std::move(antenna);
  return true;
}

AntennaPtr TunerLoad::antenna(int port) const {
  if (port < 0 || port >= kPorts) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  return antennas_[static_cast<size_t>(port)];
}

bool TunerLoad::selectPort(int port) {
  if (port < 0 || port >= kPorts) return false;
  port_.store(port, std::memory_order_relaxed);
  return true;
}

AntennaPtr TunerLoad::selected() const { return antenna(selectedPort()); }

// A frequency of 0 or below is evaluated at 1 Hz instead.
Impedance TunerLoad::loadImpedance(int32_t frequencyHz) const {
  return selected()->impedance(frequencyHz > 0 ? frequencyHz : 1.0);
}

// Reads the selected port first and then that port's antenna under the mutex, so a port switch
// that lands in between simply applies to the next call.
MatchResult TunerLoad::evaluate(uint32_t tuneValue, int32_t frequencyHz) const {
  if (frequencyHz <= 0) {
    MatchResult none;
    none.zin = 0.0;
    none.swr = 0.0;
    none.efficiency = 0.0;
    none.deliveredFraction = 0.0;
    return none;
  }
  AntennaPtr ant = selected();
  double hz = frequencyHz;
  return network_.evaluate(settingFromTuneValue(tuneValue), hz, ant->impedance(hz));
}

double TunerLoad::swr(uint32_t tuneValue, int32_t frequencyHz) const {
  return evaluate(tuneValue, frequencyHz).swr;
}

}  // namespace sim

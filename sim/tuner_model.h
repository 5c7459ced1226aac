// The amplifier's antenna tuner as a circuit: an L network of 9 switched
// inductors and 9 switched capacitors, binary weighted, between the 50-ohm
// amplifier output and the antenna.
//
// Arrangements, seen from the amplifier:
//   CL      shunt capacitor bank across the amplifier side, inductor bank in
//           series towards the antenna: matches loads below 50 ohm (and
//           capacitive loads of any resistance);
//   LC      inductor bank in series from the amplifier, capacitor bank across
//           the antenna: matches loads above 50 ohm;
//   bypass  the antenna straight on the amplifier.
// The relays are those of the tune value (tuner/tune_value.h); a word with
// no arrangement bit, or with conflicting ones, leaves the bypass relay's
// rest position: the antenna straight through.
//
// Component values (TunerComponents defaults): inductor relay k switches in
// 0.05 uH * 2^k (0.05 to 12.8 uH, 25.55 uH in all), capacitor relay k
// 5 pF * 2^k (5 pF to 1.28 nF, 2.555 nF in all). At 54 MHz one inductor step
// is 17 ohm and one capacitor step 1.7 mS; at 1.8 MHz the whole banks give
// 289 ohm and 29 mS, enough for loads from about 16 ohm to a few kohm on
// 160 m. Coils have a Q of 120 (series loss resistance wL/Q), capacitors a
// Q of 1000 (parallel conductance wC/Q); relays and wiring are taken as
// ideal, so bypass and zero steps are lossless.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "antenna.h"

namespace sim {

using Admittance = std::complex<double>;

constexpr double kReferenceOhms = 50.0;
// SWR reported for a total reflection (|gamma| = 1).
constexpr double kMaxSwr = 999.0;

struct TunerComponents {
  double inductorStepH = 0.05e-6;
  double capacitorStepF = 5e-12;
  double inductorQ = 120.0;
  double capacitorQ = 1000.0;
  // The same banks without losses, for checks against hand calculations.
  static TunerComponents lossless();
};

enum class Arrangement : uint8_t { Bypass, CL, LC };

struct TunerSetting {
  Arrangement arrangement = Arrangement::Bypass;
  uint32_t c = 0;  // capacitor step 0..511
  uint32_t l = 0;  // inductor step 0..511
};

TunerSetting settingFromTuneValue(uint32_t tuneValue);
uint32_t tuneValueFromSetting(const TunerSetting& setting);

struct MatchResult {
  Impedance zin;                   // what the amplifier sees
  std::complex<double> gamma;      // reflection coefficient against 50 ohm
  double swr = 1.0;                // kMaxSwr at total reflection
  double reflectedFraction = 0.0;  // |gamma|^2: reflected per watt forward
  double efficiency = 1.0;         // load power per watt accepted by the network
  double deliveredFraction = 1.0;  // load power per watt forward
};

// SWR of a reflection magnitude, kMaxSwr from |gamma| = 1 up.
double swrFromGamma(double magnitude);

// The network alone: pure functions of a setting, a frequency and a load.
class TunerNetwork {
 public:
  explicit TunerNetwork(const TunerComponents& components = {}) : parts_(components) {}

  const TunerComponents& components() const { return parts_; }
  double inductance(uint32_t l) const { return (l & 511u) * parts_.inductorStepH; }
  double capacitance(uint32_t c) const { return (c & 511u) * parts_.capacitorStepF; }
  // The inductor bank with its loss resistance, as a series impedance.
  Impedance seriesImpedance(uint32_t l, double hz) const;
  // The capacitor bank with its loss conductance, as a shunt admittance.
  Admittance shuntAdmittance(uint32_t c, double hz) const;

  MatchResult evaluate(const TunerSetting& setting, double hz, Impedance load) const;

 private:
  TunerComponents parts_;
};

// The tuner with the antennas on its output ports, as the board simulator
// sees it. Antennas may be swapped while other threads read.
class TunerLoad {
 public:
  static constexpr int kPorts = 3;

  // Every port starts with a 50-ohm dummy load.
  explicit TunerLoad(const TunerComponents& components = {});

  // False (and nothing changed) for a port out of range or no antenna.
  bool setAntenna(AntennaPtr antenna, int port = 0);
  AntennaPtr antenna(int port = 0) const;
  // The port the antenna relay selects; false when out of range.
  bool selectPort(int port);
  int selectedPort() const { return port_.load(std::memory_order_relaxed); }

  // At a frequency of 0 Hz or below there is no carrier: swr 0, nothing
  // reflected and nothing delivered.
  MatchResult evaluate(uint32_t tuneValue, int32_t frequencyHz) const;
  double swr(uint32_t tuneValue, int32_t frequencyHz) const;
  // The antenna impedance on the selected port.
  Impedance loadImpedance(int32_t frequencyHz) const;

  const TunerNetwork& network() const { return network_; }

 private:
  AntennaPtr selected() const;

  const TunerNetwork network_;
  mutable std::mutex mutex_;  // guards antennas_
  std::array<AntennaPtr, kPorts> antennas_;
  std::atomic<int> port_{0};
};

}  // namespace sim

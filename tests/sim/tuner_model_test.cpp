/*
 * Checks the simulated antenna tuner from its circuit up to its search. TunerNetwork::evaluate
 * turns a setting (arrangement, C step, L step), a frequency and a load into input impedance, SWR,
 * reflected and delivered power fractions and efficiency. settingFromTuneValue and
 * tuneValueFromSetting convert between settings and the relay word, and antennas give an impedance
 * for each frequency. TunerLoad combines the antenna on the selected port with the network, and
 * findBestMatch looks for the lowest-SWR setting. Hand-worked L networks anchor both the
 * evaluation checks and the search checks.
 */
#include "tuner_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "antenna.h"
#include "tune_search.h"
#include "tuner/tune_value.h"

namespace {

using sim::Arrangement;
using sim::Impedance;
using sim::TunerNetwork;
using sim::TunerSetting;

// Used to write the hand cases' frequencies as angular frequency over 2 pi.
constexpr double kTwoPi = 6.28318530717958647692;

// Label for failure messages; any value other than CL or LC prints as bypass.
const char* name(Arrangement a) {
  return a == Arrangement::CL ? "CL" : a == Arrangement::LC ? "LC" : "bypass";
}

// L networks worked out by hand on steps that hit the values exactly:
//  10 ohm with CL: Q = sqrt(50/10 - 1) = 2, so XL = 20 ohm and BC = 40 mS;
//    500 pF (C step 100) and 0.25 uH (L step 5) at 40 mS / (2 pi 500 pF).
//  200 - j100 ohm with LC: G = 4 mS, B = 2 mS; 50 ohm real part needs
//    G / (G^2 + Bt^2) = 1/50, Bt = 8 mS, so BC = 6 mS, and the rest is
//    50 - j100 ohm, so XL = 100 ohm: 300 pF (C 60), 5 uH (L 100) at w = 2e7.
struct HandMatch {
  // Steps that land exactly on the hand values. Both cases imply 5 pF per C step and 0.05 uH per L
  // step (C 100 gives 500 pF, L 100 gives 5 uH).
  TunerSetting setting;
  double hz;
  Impedance load;
  double lossyEfficiency;  // from the coil and capacitor Q, by hand
};
// The first frequency is w = 0.04 S / 500 pF = 8e7 rad/s, about 12.7 MHz, where 0.25 uH gives XL =
// 20 ohm. The second is w = 2e7 rad/s, about 3.18 MHz.
const HandMatch kHandMatches[] = {
    // Coil 20/120 ohm in series with 10 ohm, 40 uS across 20.24 mS at the input.
    {{Arrangement::CL, 100, 5}, 0.04 / (kTwoPi * 500e-12), {10.0, 0.0}, 0.98163},
    // 6 uS beside the load's 4 mS; coil 100/120 ohm in series with 50 ohm.
    {{Arrangement::LC, 60, 100}, 2e7 / kTwoPi, {200.0, -100.0}, 0.98218},
};

TEST(TunerNetwork, HandComputedLNetworksMatch) {
  // The lossless network must land on 50 + j0 and deliver everything, while the
  // default-constructed network has component loss.
  TunerNetwork ideal(sim::TunerComponents::lossless());
  TunerNetwork lossy;
  for (const HandMatch& m : kHandMatches) {
    SCOPED_TRACE(name(m.setting.arrangement));
    sim::MatchResult r = ideal.evaluate(m.setting, m.hz, m.load);
    EXPECT_NEAR(r.zin.real(), 50.0, 0.01);
    EXPECT_NEAR(r.zin.imag(), 0.0, 0.01);
    EXPECT_LT(r.swr, 1.001);
    EXPECT_NEAR(r.deliveredFraction, 1.0, 1e-6);

    // With loss the SWR drifts only slightly, but the coil and capacitor absorb power. Delivered
    // power therefore falls below the share that is not reflected, by the hand-computed
    // efficiency.
    r = lossy.evaluate(m.setting, m.hz, m.load);
    EXPECT_LT(r.swr, 1.05);
    EXPECT_NEAR(r.efficiency, m.lossyEfficiency, 0.0005);
    EXPECT_LT(r.deliveredFraction, 1.0 - r.reflectedFraction);

    // The other arrangement with the same steps is far off.
    TunerSetting swapped = m.setting;
    // Swapping arrangement keeps the steps but moves the shunt capacitor between the input side
    // and the load side, so the match is lost.
    swapped.arrangement =
        m.setting.arrangement == Arrangement::CL ? Arrangement::LC : Arrangement::CL;
    EXPECT_GT(ideal.evaluate(swapped, m.hz, m.load).swr, 3.0);
  }
}

// Bypass ignores its steps, and CL or LC with zero steps adds nothing, so SWR is the plain
// resistance ratio. For example, 100 ohm gives 100/50 = 2 and 12.5 ohm gives 50/12.5 = 4.
TEST(TunerNetwork, BypassAndZeroStepsPassTheLoadThrough) {
  TunerNetwork lossy;
  struct Case {
    TunerSetting setting;
    Impedance load;
    double swr;
  } cases[] = {
      {{Arrangement::Bypass, 300, 300}, {50.0, 0.0}, 1.0},
      {{Arrangement::CL, 0, 0}, {50.0, 0.0}, 1.0},
      {{Arrangement::LC, 0, 0}, {50.0, 0.0}, 1.0},
      {{Arrangement::Bypass, 0, 0}, {100.0, 0.0}, 2.0},
      {{Arrangement::Bypass, 0, 0}, {12.5, 0.0}, 4.0},
  };
  for (const Case& c : cases) {
    sim::MatchResult r = lossy.evaluate(c.setting, 14.2e6, c.load);
    EXPECT_NEAR(r.swr, c.swr, 1e-9) << name(c.setting.arrangement) << " " << c.load;
    // With the load passed straight through, the delivered and reflected fractions must add up to
    // all the power.
    EXPECT_NEAR(r.deliveredFraction, 1.0 - r.reflectedFraction, 1e-12);
  }
}

// Sweeps a short, near-short, near-open, pure reactances and huge loads through bypass, zero,
// full-scale and mixed settings at 1.8 and 54 MHz. Every result must stay finite and within its
// range, with SWR held at kMaxSwr at most.
TEST(TunerNetwork, ExtremeLoadsGiveDefinedResults) {
  TunerNetwork lossy;
  const Impedance loads[] = {{0.0, 0.0},    {1e-3, 0.0}, {1e9, 0.0},  {0.0, 500.0},
                             {0.0, -500.0}, {1e6, 1e6},  {0.0, 1e-20}};
  const TunerSetting settings[] = {{Arrangement::Bypass, 0, 0}, {Arrangement::CL, 0, 0},
                                   {Arrangement::LC, 0, 0},     {Arrangement::CL, 511, 511},
                                   {Arrangement::LC, 511, 511}, {Arrangement::LC, 0, 7}};
  for (double hz : {1.8e6, 54e6})
    for (const Impedance& load : loads)
      for (const TunerSetting& s : settings) {
        sim::MatchResult r = lossy.evaluate(s, hz, load);
        SCOPED_TRACE(testing::Message() << name(s.arrangement) << " " << load << " " << hz);
        ASSERT_TRUE(std::isfinite(r.swr));
        EXPECT_GE(r.swr, 1.0);
        EXPECT_LE(r.swr, sim::kMaxSwr);
        EXPECT_GE(r.reflectedFraction, 0.0);
        EXPECT_LE(r.reflectedFraction, 1.0);
        EXPECT_GE(r.deliveredFraction, 0.0);
        EXPECT_LE(r.deliveredFraction, 1.0 - r.reflectedFraction + 1e-12);
        // A load with no resistance can take no power, so nothing may count as delivered.
        if (load.real() == 0.0) {
          EXPECT_EQ(r.deliveredFraction, 0.0);
        }
      }
}

TEST(TunerSettingWord, ArrangementFromTheRelayBits) {
  struct Case {
    uint32_t word;
    Arrangement arrangement;
  } cases[] = {
      {0, Arrangement::Bypass},
      {kTuneBypassBit, Arrangement::Bypass},
      {kTuneClBit, Arrangement::CL},
      {kTuneLcBit, Arrangement::LC},
      // Conflicting arrangement relays: the antenna goes straight through.
      {kTuneClBit | kTuneLcBit, Arrangement::Bypass},
      {kTuneClBit | kTuneBypassBit, Arrangement::Bypass},
  };
  for (const Case& c : cases) {
    // C step 123 and L step 456 must survive any relay bits. Because the expected arrangement
    // depends on c.word alone, the mode argument 99 must not change it.
    uint32_t word = c.word | MakeTuneValue(123, 456, 99);
    TunerSetting s = sim::settingFromTuneValue(word);
    EXPECT_EQ(s.arrangement, c.arrangement) << std::hex << c.word;
    EXPECT_EQ(s.c, 123u);
    EXPECT_EQ(s.l, 456u);
  }
  // Round trip through the word for each arrangement, using the top C step 511 and the lowest
  // non-zero L step.
  for (Arrangement a : {Arrangement::CL, Arrangement::LC, Arrangement::Bypass}) {
    TunerSetting s{a, 511, 1};
    TunerSetting back = sim::settingFromTuneValue(sim::tuneValueFromSetting(s));
    EXPECT_EQ(back.arrangement, a);
    EXPECT_EQ(back.c, 511u);
    EXPECT_EQ(back.l, 1u);
  }
}

// Each impedance must fall inside a resistance window and a reactance window, and a zero-width
// window checks an exact value. The table is given out of frequency order: at 15 MHz it
// interpolates (50 - j100) and (100 + j0) to 75 - j50, and above 20 MHz it holds the last entry.
TEST(Antennas, ImpedanceAcrossFrequency) {
  struct Case {
    const char* what;
    sim::AntennaPtr antenna;
    double hz;
    double rMin, rMax, xMin, xMax;
  } cases[] = {
      {"dipole at resonance", sim::dipole(14.2e6), 14.2e6, 72.0, 74.0, -1.0, 1.0},
      {"dipole 10% low is capacitive", sim::dipole(14.2e6), 12.78e6, 40.0, 70.0, -250.0, -100.0},
      {"dipole 10% high is inductive", sim::dipole(14.2e6), 15.62e6, 70.0, 100.0, 100.0, 250.0},
      {"dipole at half frequency", sim::dipole(14.2e6), 7.1e6, 10.0, 25.0, -1500.0, -500.0},
      {"dipole at full wave", sim::dipole(14.2e6), 28.4e6, 2000.0, 20000.0, -100.0, 100.0},
      {"short vertical on 160 m", sim::shortVertical(), 1.85e6, 15.0, 20.0, -2000.0, -1000.0},
      {"vertical at its resonance", sim::shortVertical(), 0.95 * 299792458.0 / 28.0, 51.0, 52.0,
       -1.0, 1.0},
      {"wire at its half-wave", sim::randomWire(), 0.95 * 299792458.0 / 50.0, 1000.0, 20000.0,
       -100.0, 100.0},
      {"resistive", sim::resistiveLoad(12.5), 50e6, 12.5, 12.5, 0.0, 0.0},
      {"table midpoint", sim::tableLoad({{20e6, {100, 0}}, {10e6, {50, -100}}}), 15e6, 75.0, 75.0,
       -50.0, -50.0},
      {"table above its end", sim::tableLoad({{20e6, {100, 0}}, {10e6, {50, -100}}}), 30e6, 100.0,
       100.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    Impedance z = c.antenna->impedance(c.hz);
    EXPECT_GE(z.real(), c.rMin - 1e-9) << c.what << " " << z;
    EXPECT_LE(z.real(), c.rMax + 1e-9) << c.what << " " << z;
    EXPECT_GE(z.imag(), c.xMin - 1e-9) << c.what << " " << z;
    EXPECT_LE(z.imag(), c.xMax + 1e-9) << c.what << " " << z;
  }
}

// An antenna placed on port 1 is not used until that port is selected. Then 150 ohm in bypass
// reads SWR 150/50 = 3. Port kPorts, a null antenna and port -1 are refused and leave the
// selection at 1.
TEST(TunerLoad, PortsAndAntennaChanges) {
  sim::TunerLoad load;
  const uint32_t bypass = MakeTuneValue(0, 0, kTuneModeBypass);
  // The default antenna reads SWR 1 in bypass, and tune word 0 reads the same.
  EXPECT_DOUBLE_EQ(load.swr(bypass, 14200000), 1.0);
  EXPECT_DOUBLE_EQ(load.swr(0, 14200000), 1.0);

  EXPECT_TRUE(load.setAntenna(sim::resistiveLoad(150.0), 1));
  EXPECT_DOUBLE_EQ(load.swr(bypass, 14200000), 1.0);  // port 0 still selected
  EXPECT_TRUE(load.selectPort(1));
  EXPECT_NEAR(load.swr(bypass, 14200000), 3.0, 1e-12);
  EXPECT_EQ(load.loadImpedance(7000000), Impedance(150.0, 0.0));

  EXPECT_FALSE(load.setAntenna(sim::resistiveLoad(10.0), sim::TunerLoad::kPorts));
  EXPECT_FALSE(load.setAntenna(nullptr, 1));
  EXPECT_FALSE(load.selectPort(-1));
  EXPECT_EQ(load.selectedPort(), 1);
  EXPECT_NEAR(load.swr(bypass, 14200000), 3.0, 1e-12);

  // No carrier, no reading.
  EXPECT_EQ(load.swr(bypass, 0), 0.0);
  EXPECT_EQ(load.evaluate(bypass, -5).deliveredFraction, 0.0);
}

// The hand settings must still match after a round trip through the relay word, using the lossy
// default network and the frequency rounded to whole hertz.
TEST(TunerLoad, HandMatchThroughTheTuneValue) {
  sim::TunerLoad load;
  for (const HandMatch& m : kHandMatches) {
    load.setAntenna(sim::fixedLoad(m.load));
    uint32_t word = sim::tuneValueFromSetting(m.setting);
    EXPECT_LT(load.swr(word, static_cast<int32_t>(std::lround(m.hz))), 1.05)
        << name(m.setting.arrangement);
  }
}

TEST(ExhaustiveSearch, NoSettingBeatsTheOptimum) {
  TunerNetwork lossy;
  struct Case {
    const char* what;
    double hz;
    Impedance load;
    const TunerSetting* handFound;
  } cases[] = {
      {"10 ohm", kHandMatches[0].hz, kHandMatches[0].load, &kHandMatches[0].setting},
      {"200-j100 ohm", kHandMatches[1].hz, kHandMatches[1].load, &kHandMatches[1].setting},
      {"dipole at half frequency", 7.1e6, sim::dipole(14.2e6)->impedance(7.1e6), nullptr},
      {"wire on 80 m", 3.6e6, sim::randomWire()->impedance(3.6e6), nullptr},
  };
  // A fixed seed keeps the 5000-setting random sample the same on every run.
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> step(0, 511), arrangement(0, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::BestMatch best = sim::findBestMatch(lossy, c.hz, c.load);
    // Evaluating the returned setting again must give the same SWR, and its tune word must decode
    // back to that setting.
    sim::MatchResult again = lossy.evaluate(best.setting, c.hz, c.load);
    EXPECT_DOUBLE_EQ(best.match.swr, again.swr);
    EXPECT_EQ(sim::settingFromTuneValue(best.tuneValue).l, best.setting.l);
    EXPECT_EQ(sim::settingFromTuneValue(best.tuneValue).c, best.setting.c);
    EXPECT_EQ(sim::settingFromTuneValue(best.tuneValue).arrangement, best.setting.arrangement);
    EXPECT_LT(best.match.swr, 1.1);
    if (c.handFound) {
      EXPECT_LE(best.match.swr, lossy.evaluate(*c.handFound, c.hz, c.load).swr);
    }
    // Its neighbours and a random sample of the whole space do no better.
    for (int dl = -1; dl <= 1; ++dl)
      for (int dc = -1; dc <= 1; ++dc) {
        // The eight settings one step away, clamped to 0..511, may not beat the optimum by more
        // than 1e-9.
        TunerSetting n = best.setting;
        n.l = static_cast<uint32_t>(std::clamp<int>(static_cast<int>(n.l) + dl, 0, 511));
        n.c = static_cast<uint32_t>(std::clamp<int>(static_cast<int>(n.c) + dc, 0, 511));
        EXPECT_GE(lossy.evaluate(n, c.hz, c.load).swr, best.match.swr - 1e-9);
      }
    for (int i = 0; i < 5000; ++i) {
      TunerSetting s{static_cast<Arrangement>(arrangement(rng)), step(rng), step(rng)};
      ASSERT_GE(lossy.evaluate(s, c.hz, c.load).swr, best.match.swr - 1e-9)
          << name(s.arrangement) << " L" << s.l << " C" << s.c;
    }
  }
}

TEST(ExhaustiveSearch, MatchedLoadStaysInBypass) {
  // A 50 ohm resistive load needs no network, so the search keeps bypass, and its word is only the
  // bypass bit.
  sim::BestMatch best = sim::findBestMatch(TunerNetwork(), 28.4e6, {50.0, 0.0});
  EXPECT_EQ(best.setting.arrangement, Arrangement::Bypass);
  EXPECT_DOUBLE_EQ(best.match.swr, 1.0);
  EXPECT_EQ(best.tuneValue, kTuneBypassBit);
}

}  // namespace

// The simulated board's load through the physical tuner, and the bench
// options that choose it.
#include "board/tuner_load_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "board/board_model.h"
#include "tune_search.h"
#include "tuner/tune_value.h"

namespace {

// The model's reflection, turned into SWR and capped at kMaxSwr, must equal TunerLoad's own SWR
// for the same tune value and frequency. The cases cover a plain zero word, bypass, a mid LC
// setting and the CL corner at 28 MHz.
TEST(TunerLoadModel, ReflectionIsTheTunersAtTheRfFrequency) {
  auto tuner = std::make_shared<sim::TunerLoad>();
  tuner->setAntenna(sim::fixedLoad({200.0, 100.0}));
  sim::TunerLoadModel model(tuner);
  struct Case {
    uint32_t value;
    uint32_t hz;
  } cases[] = {
      {0, 7074000},
      {MakeTuneValue(0, 0, kTuneModeBypass), 7074000},
      {MakeTuneValue(40, 120, kTuneModeLC), 7074000},
      {MakeTuneValue(511, 511, kTuneModeCL), 28000000},
  };
  for (const Case& c : cases) {
    double rho = model.reflection(c.value, c.hz);
    // The tuner model reports total reflection as kMaxSwr.
    EXPECT_NEAR(std::min(sim::SwrFromReflection(rho), sim::kMaxSwr),
                tuner->swr(c.value, static_cast<int32_t>(c.hz)), 1e-9)
        << std::hex << c.value;
  }
  // No carrier without a frequency.
  EXPECT_EQ(model.reflection(0, 0), 0.0);
}

// The board's reflected power follows the relays: the best setting the
// tuner can reach reflects less than the antenna straight through.
TEST(TunerLoadModel, BoardReflectedPowerFollowsTheTuner) {
  const double hz = 7074000;
  const sim::Impedance z{200.0, 100.0};
  auto tuner = std::make_shared<sim::TunerLoad>();
  tuner->setAntenna(sim::fixedLoad(z));
  sim::BoardModel board;
  board.setLoad(std::make_shared<sim::TunerLoadModel>(tuner));
  board.setDrive(1.0);
  board.setMeasuredFrequency(static_cast<uint32_t>(hz));
  // findBestMatch searches the tuner's network for the antenna's impedance. Its tuneValue is the
  // word that is later sent to the board.
  const uint32_t best = sim::findBestMatch(tuner->network(), hz, z).tuneValue;
  // An all-zero tune word, which settingFromTuneValue reads as bypass, gives the straight-through
  // reference.
  board.handle("MT100000000;");
  sim::BoardReading straight = board.reading();
  char command[16];
  // The word goes out as eight uppercase hex digits between "MT1" and ";". For example, 0x12345
  // becomes "MT100012345;". That is 12 characters plus the terminator, which fits in 16 bytes.
  std::snprintf(command, sizeof command, "MT1%08X;", best);
  board.handle(command);
  sim::BoardReading tuned = board.reading();
  // Forward power comes from the drive alone, so it must not change with the relays. Reflected
  // power must drop more than tenfold once the match is set.
  EXPECT_NEAR(straight.forwardWatts, tuned.forwardWatts, 1e-9);
  EXPECT_GT(straight.reflectedWatts, 10 * tuned.reflectedWatts);
  EXPECT_LT(board.state().loadSwr, 1.1);
}

// Defaults are antenna "wire" with drive 0 and rf 0. Refused inputs are an unknown antenna name, a
// missing value, a negative drive, a drive with a unit suffix, and rf in exponent notation.
TEST(BenchOptions, AntennaDriveAndFrequency) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    std::string antenna;
    double drive;
    uint32_t rf;
  } cases[] = {
      {{}, true, "wire", 0.0, 0},
      {{"--antenna", "dipole20", "--drive", "1.5", "--rf", "14200000"},
       true,
       "dipole20",
       1.5,
       14200000},
      {{"--antenna", "50ohm"}, true, "50ohm", 0.0, 0},
      {{"--antenna", "loop"}, false, "", 0, 0},
      {{"--antenna"}, false, "", 0, 0},
      {{"--drive", "-1"}, false, "", 0, 0},
      {{"--drive", "2W"}, false, "", 0, 0},
      {{"--rf", "7e6"}, false, "", 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("hfamp-bench")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    sim::BenchOptions o;
    std::string error;
    bool ok = sim::ParseBenchOptions(static_cast<int>(argv.size()), argv.data(), o, error);
    EXPECT_EQ(ok, c.ok) << (c.args.empty() ? "" : c.args[0]) << " " << error;
    // On any refusal, expected or not, only a non-empty error is checked. Field values are
    // compared only when success was both expected and seen.
    if (!ok || !c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(o.antenna, c.antenna);
    EXPECT_EQ(o.driveWatts, c.drive);
    EXPECT_EQ(o.rfHz, c.rf);
  }
  // Every name the bench lists must resolve to a non-null antenna.
  for (const std::string& name : sim::BuiltInAntennaNames())
    EXPECT_NE(sim::BuiltInAntenna(name), nullptr) << name;
}

}  // namespace

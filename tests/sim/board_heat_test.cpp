// Heat in the simulated board: the heat sinks follow the dissipated power
// and the fan, on the model's own clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "bench.h"
#include "board/board_model.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/thermal.h"
#include "stand_in_services.h"
#include "support/test_root.h"

namespace {

using sim::BoardModel;
using sim::HeatParams;

// The steady temperature of sensor `i` for a reading and a fan speed.
double steady(const HeatParams& p, size_t i, double watts, double fan) {
  return p.ambient + watts * p.kelvinPerWatt[i] / (1.0 + p.fanGain * fan / 100.0);
}

TEST(BoardHeat, OffByDefault) {
  BoardModel board;
  board.setDrive(5.0);
  board.advanceHeat(1000.0);
  board.handle("ST;");
  EXPECT_EQ(board.state().temperature, (std::array<double, 2>{30.0, 28.0}));
}

TEST(BoardHeat, SettlesWhereThePowerAndTheFanPutIt) {
  HeatParams p;
  struct Case {
    double drive;
    int fan;
  } cases[] = {{5.0, 0}, {5.0, 50}, {5.0, 100}, {0.0, 100}, {1.0, 30}};
  double previous = 1e9;
  for (const Case& c : cases) {
    BoardModel board;
    board.enableHeat(p);
    std::string fan = strprintf("FN1%03d;", c.fan);
    ASSERT_EQ(board.handle(fan), fan);
    board.setDrive(c.drive);
    double watts = board.reading().dissipatedWatts;
    EXPECT_GT(watts, 0.0);
    board.advanceHeat(20 * p.tauSeconds[1]);
    sim::BoardState s = board.state();
    for (size_t i = 0; i < 2; ++i)
      EXPECT_NEAR(s.temperature[i], steady(p, i, watts, c.fan), 1e-6) << c.drive << " " << c.fan;
    if (c.drive == 5.0) {
      EXPECT_LT(s.temperature[0], previous) << "more fan, cooler";
      previous = s.temperature[0];
    }
  }
}

TEST(BoardHeat, FirstOrderStepsOnTheModelClock) {
  HeatParams p;
  p.tauSeconds = {10.0, 20.0};
  int64_t nowMs = 5000;
  BoardModel board;
  board.enableHeat(p, [&nowMs] { return nowMs; });
  board.setTemperature(0, 30.0);
  board.setTemperature(1, 30.0);
  board.setDrive(5.0);
  double watts = board.reading().dissipatedWatts;
  board.handle("ST;");  // no time has passed
  EXPECT_DOUBLE_EQ(board.state().temperature[0], 30.0);
  nowMs += 10000;  // one time constant of sensor 1, half of sensor 2
  std::string reply = board.handle("ST;");
  sim::BoardState s = board.state();
  double target0 = steady(p, 0, watts, 0), target1 = steady(p, 1, watts, 0);
  EXPECT_NEAR(s.temperature[0], target0 + (30.0 - target0) * std::exp(-1.0), 1e-9);
  EXPECT_NEAR(s.temperature[1], target1 + (30.0 - target1) * std::exp(-0.5), 1e-9);
  // The status reply carries what the thermistors read.
  EXPECT_EQ(reply.substr(20, 4), strprintf("%04d", sim::TemperatureToCounts(s.temperature[0])));
  EXPECT_EQ(reply.substr(24, 4), strprintf("%04d", sim::TemperatureToCounts(s.temperature[1])));
  // Without drive the sinks cool back towards the ambient.
  board.setDrive(0.0);
  nowMs += 1000000;
  board.handle("ST;");
  EXPECT_LT(board.state().temperature[0], p.ambient + 2.0);
}

TEST(BenchThermometer, MyTempReportsTheControllerTemperatures) {
  testing_support::TempFolder dir;
  sim::BenchOptions o;
  o.root = dir.root();
  {
    sim::Bench bench(o);
    bench.thermometer().set(61.5, 63.25);
    EXPECT_EQ(bench.platform().shell("my_temp").output, "61.5\ntemp=63.2'C\n");
    plat::install(&bench.platform());
    auto w = std::make_unique<Works>(sim::StandInServices());
    ReadCPUTemp(*w);
    EXPECT_FLOAT_EQ(w->thermal.CPUTemp1, 61.5f);
    EXPECT_FLOAT_EQ(w->thermal.CPUTemp2, 63.2f);
  }
}

}  // namespace

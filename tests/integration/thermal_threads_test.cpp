// The Linear thread against the simulated board with heat: a long carrier
// warms the heat sink, the fan follows its curve, the temperature alarm
// protects the amplifier and writes the log, and the cooled sink ends the
// alarm.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "amplink/command_link.h"
#include "amplink/linear.h"
#include "board/board_simulator.h"
#include "core/works.h"
#include "protection/errors.h"
#include "protection/thermal.h"
#include "support/await.h"
#include "support/fresh_works.h"

namespace {

using namespace std::chrono_literals;
using Commands = std::vector<std::string>;

// The bench clock runs this much faster than the wall clock; the heat
// model's time constants are in bench seconds.
constexpr double kSpeed = 20.0;

bool waitFor(const std::function<bool()>& cond) {
  return testing_support::awaitCondition(cond, 120s);
}

size_t indexOf(const Commands& c, const std::string& text, size_t from = 0) {
  auto it = std::find(c.begin() + static_cast<long>(std::min(from, c.size())), c.end(), text);
  return static_cast<size_t>(it - c.begin());
}

// The fan commands from `begin` to `end`, a repeated speed counted once.
Commands fanCommands(const Commands& c, size_t begin, size_t end) {
  Commands out;
  for (size_t i = begin; i < end && i < c.size(); ++i)
    if (c[i].rfind("FN", 0) == 0 && (out.empty() || out.back() != c[i])) out.push_back(c[i]);
  return out;
}

class ThermalOnTheBoard : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  ThermalOnTheBoard() : FreshWorks(kSpeed) {}
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(board.start(&error)) << error;
    ASSERT_TRUE(board.linkAt(root.path("/dev/ttyAMA0"), &error)) << error;
    // A heat sink that a full carrier drives past the alarm even with the
    // fan at full speed, with time constants of a few bench seconds.
    sim::HeatParams heat;
    heat.tauSeconds = {20.0, 40.0};
    heat.kelvinPerWatt = {1.2, 0.5};
    heat.fanGain = 0.5;
    sim::BenchPlatform* clock = &root.platform();
    board.board().enableHeat(heat, [clock] { return clock->monotonicMs(); });

    copyText(w.setup->LinPort, "/dev/ttyAMA0");
    for (int k = 0; k < kFanTables; ++k) ReadVentolaFile(w, k);  // the default curve
    w.thermal.MaxTemperature = 60.0f;
    w.thermal.Isteresi1 = 3;
    w.thermal.Isteresi2 = 1;
    w.thermal.EnableLOGTemp = 1;
    w.proc.loadDone = 1;
    InitMicroCmd(w);
    thread = std::thread([this] { Linear(w); });
  }
  void TearDown() override {
    w.proc.running = 0;
    if (thread.joinable()) thread.join();
    board.stop();
  }

  sim::BoardSimulator board;
  std::thread thread;
};

TEST_F(ThermalOnTheBoard, LongCarrierRaisesTheAlarmAndCoolingEndsIt) {
  // The board has answered "CPFFFF;" (errors count from then on) and the
  // cool sink has brought the start-up fan speed down to the curve's first
  // step.
  ASSERT_TRUE(waitFor([&] {
    return !errorsInhibited(w.errors) && w.thermal.FanSpeedPrev == 70 &&
           w.thermal.FanCmdPending == 0 && CmdRingCount(w) == 0;
  }));
  // The link answers one command at a time: two more exchanges mean the
  // last fan command has been served.
  ASSERT_TRUE(board.waitForExchanges(board.exchangeCount() + 2, 60s));
  EXPECT_EQ(board.board().state().fanSpeed, 70);
  EXPECT_TRUE(ErrorListSnapshot(w).empty());

  const size_t carrierAt = board.commands().size();
  board.board().setDrive(5.0);  // a carrier of about 58 W
  ASSERT_TRUE(waitFor([&] { return ExistError(w, kErrTemp1Alarm) == 1; }))
      << "Temp1 " << w.meas.Temp1.load();
  // The fan went up its curve step by step before the alarm.
  ASSERT_TRUE(waitFor([&] {
    Commands c = board.commands();
    return indexOf(c, "MP1;") < c.size() && indexOf(c, "AB0;") < c.size();
  }));
  Commands c = board.commands();
  size_t alarmAt = indexOf(c, "MP1;");
  EXPECT_EQ(fanCommands(c, carrierAt, alarmAt), (Commands{"FN1080;", "FN1100;"}));
  EXPECT_LT(indexOf(c, "AT11;", alarmAt), c.size());
  EXPECT_LT(indexOf(c, "AB0;", alarmAt), c.size());
  // The sink may already be cooling: what counts is the reading at the
  // alarm.
  std::string trace = root.platform().traceText();
  size_t at = trace.find("!!!!  TEMP ALLARM: ");
  ASSERT_NE(at, std::string::npos);
  // Printed with two decimals: 60.004 shows as 60.00.
  EXPECT_GE(std::stod(trace.substr(at + 19)), 60.0) << trace.substr(at, 30);
  EXPECT_EQ(trace.find("!!!!  TEMP ALLARM: ", at + 1), std::string::npos);  // once
  EXPECT_NE(trace.find("!!!! WARNING: Quasi in Temperatura!! (23)"), std::string::npos);
  EXPECT_EQ(ExistError(w, kErrTemp1Warning), 0);
  EXPECT_EQ(ExistError(w, kErrTemp2Alarm), 0);
  ASSERT_TRUE(waitFor([&] { return board.board().state().protectionMode; }));

  // The log began with the carrier and holds the alarm record.
  std::string log = root.read(kTempLogPath);
  ASSERT_EQ(log.rfind(kTempLogHeader, 0), 0u) << log;
  EXPECT_NE(log.find(", 1,6"), std::string::npos) << log;
  EXPECT_NE(log.find(" -> protezione attiva\n"), std::string::npos) << log;

  // With the attenuator in, the sink cools below the maximum less the
  // hysteresis: the alarm ends, the recovery code latches the protection
  // and the amplifier goes to bypass.
  ASSERT_TRUE(waitFor([&] { return ExistError(w, kErrTemp1Recovered) == 1; }))
      << "Temp1 " << w.meas.Temp1.load();
  EXPECT_EQ(ExistError(w, kErrTemp1Alarm), 0);
  EXPECT_NE(root.platform().traceText().find("!!!! END TEMPERATURE ERROR (2)"), std::string::npos);
  EXPECT_LT(w.meas.Temp1, 57.0f);
  ASSERT_TRUE(waitFor([&] {
    Commands now = board.commands();
    return indexOf(now, "AB1;", alarmAt) < now.size();
  }));
  EXPECT_TRUE(waitFor([&] { return board.board().state().bypass; }));
  // The carrier never stopped: the alarm record is still in the log.
  EXPECT_NE(root.read(kTempLogPath).find(" -> protezione attiva\n"), std::string::npos);
}

}  // namespace

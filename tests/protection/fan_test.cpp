// Fan curves from their files and the fan decision after a status reply.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "amplink/command_link.h"
#include "core/works.h"
#include "protection/fan_table.h"
#include "protection/thermal.h"
#include "settings/bad_rows.h"
#include "support/fresh_works.h"

namespace {

using Rows = std::vector<std::pair<float, int>>;

Rows rowsOf(const std::vector<VentolaRow>& t) {
  Rows out;
  for (const VentolaRow& r : t) out.emplace_back(r.temperature, r.percent);
  return out;
}

const Rows kDefaultCurve = {{45.0f, 70}, {50.0f, 80}, {55.0f, 100}};

class FanTest : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  void SetUp() override { w.proc.loadDone = 1; }
  void loadAll() {
    for (int k = 0; k < kFanTables; ++k) ReadVentolaFile(w, k);
  }
  std::vector<int32_t> drain() {
    std::vector<int32_t> out;
    int32_t s;
    while (PopCmdLinear(w, s)) out.push_back(s);
    return out;
  }
  // One status reply's fan decision at heat-sink temperature `t`; returns
  // what it queued. The link then sends it, which clears the pending flag.
  std::vector<int32_t> decideAt(float t, float other = 20.0f) {
    w.meas.Temp1 = t;
    w.meas.Temp2 = other;
    searchPercentVentola(w);
    std::vector<int32_t> queued = drain();
    w.thermal.FanCmdPending = 0;
    return queued;
  }
};

const std::vector<int32_t> kFan = {kLinkFan};
const std::vector<int32_t> kCpuFan = {kLinkFanCpu};
const std::vector<int32_t> kNothing = {};

TEST_F(FanTest, MissingFilesGiveTheDefaultCurveEverywhere) {
  loadAll();
  for (int k = 0; k < kFanTables; ++k)
    EXPECT_EQ(rowsOf(w.thermal.tabVentola[k]), kDefaultCurve) << k;
  EXPECT_TRUE(traced("Ventola File 0 not FOUND!!\n"));
  EXPECT_TRUE(traced("Ventola File 2 not FOUND!!\n"));
  EXPECT_TRUE(traced("->FAN :55.00: 100 \n"));
  EXPECT_TRUE(logged("can't open /opt/set/ventola.txt"));
  EXPECT_TRUE(logged("can't open /opt/set/ventolaSSB.txt"));
}

TEST_F(FanTest, MissingSsbAndDigTablesFollowTheNormalOne) {
  root.write("/opt/set/ventola.txt", "40 50\n60 90\n");
  root.write("/opt/set/ventolaDIG.txt", "30 100\n");
  loadAll();
  EXPECT_EQ(rowsOf(w.thermal.tabVentola[kFanTableNormal]), (Rows{{40.0f, 50}, {60.0f, 90}}));
  EXPECT_EQ(rowsOf(w.thermal.tabVentola[kFanTableSSB]), (Rows{{40.0f, 50}, {60.0f, 90}}));
  EXPECT_EQ(rowsOf(w.thermal.tabVentola[kFanTableDIG]), (Rows{{30.0f, 100}}));
  EXPECT_TRUE(traced("N 2 row - Ventola File 0 \n"));
  EXPECT_TRUE(traced("->t:60.00: 90 \n"));
  EXPECT_TRUE(traced("Ventola File 1 not FOUND!!\n"));

  // And the SSB fan mode then runs on the normal curve.
  w.thermal.FANmode = 1;
  w.thermal.FanSpeedPrev = 0;
  EXPECT_EQ(decideAt(61.0f), kFan);
  EXPECT_EQ(w.thermal.FanSpeed, 90);
}

TEST_F(FanTest, FileLinesLoadAsRows) {
  struct Case {
    const char* name;
    std::string file;
    Rows rows;
  } cases[] = {
      {"comments skipped", ";temp perc\n45 70\n;x\n50 80\n", {{45, 70}, {50, 80}}},
      {"empty line is a zero row", "45 70\n\n50 80\n", {{45, 70}, {0, 0}, {50, 80}}},
      {"CR LF", "45 70\r\n50 80\r\n", {{45, 70}, {50, 80}}},
      {"no final line feed", "45 70\n50 80", {{45, 70}, {50, 80}}},
      {"tabs and commas", "45.5\t70\n50,80.9\n", {{45.5f, 70}, {50, 80}}},
      {"percentage truncated", "47.5 75.9\n", {{47.5f, 75}}},
      {"garbage is a zero row", "45 70\nhot fast\n\x01\xff\n", {{45, 70}, {0, 0}, {0, 0}}},
      {"temperature without percentage", "45\n", {{45, 0}}},
      {"percentage limited to the board's range", "45 150\n50 -5\n", {{45, 100}, {50, 0}}},
      {"no number for infinity", "inf 70\nnan 80\n45 nan\n", {{0, 0}, {0, 0}, {45, 0}}},
      {"only comments: the default curve", ";a\n;b\n", kDefaultCurve},
      {"empty file: the default curve", "", kDefaultCurve},
  };
  for (const Case& c : cases) {
    root.write("/opt/set/ventola.txt", c.file);
    ReadVentolaFile(w, kFanTableNormal);
    EXPECT_EQ(rowsOf(w.thermal.tabVentola[kFanTableNormal]), c.rows) << c.name;
  }
  EXPECT_TRUE(logged("/opt/set/ventola.txt: row 2 is not a temperature and a percentage"));
  EXPECT_TRUE(logged("/opt/set/ventola.txt holds no rows, not used"));
}

TEST_F(FanTest, ThousandsOfRowsAndOverlongLinesLoad) {
  std::string file;
  for (int i = 0; i < 5000; ++i) file += std::to_string(i) + ".5 " + std::to_string(i % 101) + "\n";
  // A line longer than a table line: the rest of it is not a row of its own.
  file += "6000 55" + std::string(700, ' ') + "99 99\n";
  root.write("/opt/set/ventola.txt", file);
  ReadVentolaFile(w, kFanTableNormal);
  const std::vector<VentolaRow>& t = w.thermal.tabVentola[kFanTableNormal];
  ASSERT_EQ(t.size(), 5001u);
  EXPECT_FLOAT_EQ(t[4999].temperature, 4999.5f);
  EXPECT_EQ(t[4999].percent, 4999 % 101);
  EXPECT_EQ(t[5000].percent, 55);
  EXPECT_TRUE(traced("N 5001 row - Ventola File 0 \n"));
  w.thermal.FanSpeedPrev = 0;
  EXPECT_EQ(decideAt(2500.7f), kFan);
  EXPECT_EQ(w.thermal.FanSpeed, 2500 % 101);
}

// A file of far more rows than a fan table holds, most of them bad: the
// table stops at its size and the log at a few lines and a summary.
TEST_F(FanTest, FloodOfBadRowsIsBounded) {
  std::string file;
  for (size_t i = 0; i < kFanRowsMax + 5000; ++i) file += "bad row\n";
  root.write("/opt/set/ventola.txt", file);
  size_t before = root.platform().logLines().size();
  ReadVentolaFile(w, kFanTableNormal);
  EXPECT_EQ(w.thermal.tabVentola[kFanTableNormal].size(), kFanRowsMax);
  std::vector<std::string> log = root.platform().logLines();
  EXPECT_LE(log.size() - before, static_cast<size_t>(BadRowLog::kShown) + 2);
  EXPECT_TRUE(logged("/opt/set/ventola.txt: ... and " +
                     std::to_string(kFanRowsMax - BadRowLog::kShown) + " more"));
  EXPECT_TRUE(logged("/opt/set/ventola.txt: more than 10000 rows, 5000 ignored"));
}

TEST_F(FanTest, DefaultCurve) {
  loadAll();
  struct Case {
    float t;
    int percent;
  } cases[] = {{-10.0f, 70}, {44.9f, 70},  {45.0f, 70},  {49.99f, 70}, {50.0f, 80},
               {54.99f, 80}, {55.0f, 100}, {60.0f, 100}, {101.0f, 100}};
  for (const Case& c : cases) {
    w.thermal.FanSpeedPrev = 0;  // no hold: every speed is a rise
    EXPECT_EQ(decideAt(c.t), kFan) << c.t;
    EXPECT_EQ(w.thermal.FanSpeed, c.percent) << c.t;
    EXPECT_EQ(w.thermal.FanSpeedPrev, c.percent) << c.t;
  }
  // The higher of the two sensors counts.
  w.thermal.FanSpeedPrev = 0;
  decideAt(30.0f, 52.0f);
  EXPECT_EQ(w.thermal.FanSpeed, 80);
  EXPECT_TRUE(traced("--->1 VENTOLA: 80 (52.00°C)\n"));
}

TEST_F(FanTest, FanFallsOnlyIsteresi2BelowItsStep) {
  loadAll();
  w.thermal.Isteresi2 = 1;
  w.thermal.FanSpeed = 100;  // as after the start-up queue
  w.thermal.FanSpeedPrev = 100;
  struct Step {
    float t;
    std::vector<int32_t> queued;
    int prev;
  } steps[] = {
      {56.0f, kNothing, 100}, {55.0f, kNothing, 100}, {54.5f, kNothing, 100},
      {54.0f, kNothing, 100},  // held at 100 % down to 55.0 - 1
      {53.9f, kFan, 80},      {49.5f, kNothing, 80},  {49.0f, kNothing, 80},
      {48.9f, kFan, 70},      {20.0f, kNothing, 70},  // the first row's speed stays
      {50.0f, kFan, 80},                              // rises at once
      {55.0f, kFan, 100},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(decideAt(s.t), s.queued) << s.t;
    EXPECT_EQ(w.thermal.FanSpeedPrev, s.prev) << s.t;
  }
}

TEST_F(FanTest, NoNewCommandWhileOneIsPending) {
  loadAll();
  w.thermal.FanSpeedPrev = 70;
  w.meas.Temp1 = 60.0f;
  w.thermal.FanCmdPending = 1;
  searchPercentVentola(w);
  EXPECT_EQ(drain(), kNothing);
  EXPECT_EQ(w.thermal.FanSpeedPrev, 70);
  // Once the link has sent the previous one, the next decision goes out.
  w.thermal.FanCmdPending = 0;
  searchPercentVentola(w);
  EXPECT_EQ(drain(), kFan);
  EXPECT_EQ(w.thermal.FanCmdPending, 1);
  searchPercentVentola(w);
  EXPECT_EQ(drain(), kNothing);
}

TEST_F(FanTest, NothingBeforeStartUpHasCompleted) {
  loadAll();
  w.proc.loadDone = 0;
  w.thermal.FanSpeedPrev = 0;
  EXPECT_EQ(decideAt(60.0f), kNothing);
  EXPECT_EQ(w.thermal.FanSpeedPrev, 0);
}

TEST_F(FanTest, ForcedCommandAndSpeedsOutsideTheTable) {
  loadAll();
  w.thermal.Isteresi2 = 1;
  // The fan mode changed: the same speed goes out again, and a lower one
  // without the hold.
  w.thermal.FanSpeedPrev = 80;
  w.thermal.FanForce = 1;
  EXPECT_EQ(decideAt(52.0f), kFan);
  EXPECT_EQ(w.thermal.FanForce, 0);
  EXPECT_EQ(decideAt(52.0f), kNothing);
  w.thermal.FanSpeedPrev = 100;
  w.thermal.FanForce = 1;
  EXPECT_EQ(decideAt(54.5f), kFan);
  EXPECT_EQ(w.thermal.FanSpeedPrev, 80);
  // A previous speed that no row has gives no hold.
  w.thermal.FanSpeedPrev = 90;
  EXPECT_EQ(decideAt(54.9f), kFan);
  EXPECT_EQ(w.thermal.FanSpeedPrev, 80);
  EXPECT_TRUE(std::isnan(SearchTemperatureFromVentola(90, w.thermal.tabVentola[0].data(), 3)));
  EXPECT_FLOAT_EQ(SearchTemperatureFromVentola(80, w.thermal.tabVentola[0].data(), 3), 50.0f);
}

TEST_F(FanTest, RefusedCommandIsTriedAgain) {
  loadAll();
  w.thermal.FanSpeedPrev = 70;
  while (IncPNTIn_CMDLinear(kLinkStatus, w)) {
  }
  w.meas.Temp1 = 60.0f;
  searchPercentVentola(w);
  EXPECT_EQ(w.thermal.FanCmdPending, 0);
  EXPECT_EQ(w.thermal.FanSpeedPrev, 70);
  drain();
  searchPercentVentola(w);
  EXPECT_EQ(drain(), kFan);
  EXPECT_EQ(w.thermal.FanSpeedPrev, 100);
}

TEST_F(FanTest, ControllerRuleWhileTheHeatSinkAsksForNoFan) {
  root.write("/opt/set/ventola.txt", "0 0\n60 50\n");
  loadAll();
  w.thermal.CPUTempVentola = 80;
  w.thermal.CPUPercVentola = 70;
  w.thermal.Isteresi2 = 1;
  w.thermal.FanSpeedPrev = 0;
  struct Step {
    float cpu1, cpu2;
    std::vector<int32_t> queued;
    int fanCpu, fanCpuNow;
  } steps[] = {
      {79.0f, 40.0f, kNothing, 0, 0}, {40.0f, 80.0f, kCpuFan, 70, 70},
      {79.5f, 0.0f, kNothing, 0, 70}, {79.0f, 0.0f, kNothing, 0, 70},  // held
      {78.9f, 0.0f, kCpuFan, 0, 0},   {85.0f, 0.0f, kCpuFan, 70, 70},
  };
  for (const Step& s : steps) {
    w.thermal.CPUTemp1 = s.cpu1;
    w.thermal.CPUTemp2 = s.cpu2;
    EXPECT_EQ(decideAt(30.0f), s.queued) << s.cpu1 << " " << s.cpu2;
    EXPECT_EQ(w.thermal.FanCpu, s.fanCpu) << s.cpu1;
    EXPECT_EQ(w.thermal.FanCpuNow, s.fanCpuNow) << s.cpu1;
  }
  EXPECT_TRUE(traced("--->2 VENTOLA CPU: 70 (85.00°C)\n"));
  // The heat sink asks for its fan: the controller rule rests, and when the
  // heat sink goes back to 0 % the controller's fan counts as off.
  EXPECT_EQ(decideAt(61.0f), kFan);
  EXPECT_EQ(decideAt(61.0f), kNothing);
  w.thermal.Isteresi2 = 0;
  EXPECT_EQ(decideAt(30.0f), (std::vector<int32_t>{kLinkFan, kLinkFanCpu}));
  EXPECT_EQ(w.thermal.FanCpuNow, 70);
}

TEST_F(FanTest, CelsiusToFahrenheit) {
  struct Case {
    float c, f;
  } cases[] = {{0.0f, 32.0f}, {100.0f, 212.0f}, {-40.0f, -40.0f}, {37.5f, 99.5f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ConversionCelsius_to_Fahrenheit(c.c), c.f);
}

}  // namespace

#include "core/works.h"

#include <gtest/gtest.h>

#include <memory>
#include "stand_in_services.h"

TEST(Works, DefaultsAfterInitGlobalVar) {
  auto w = std::make_unique<Works>(sim::StandInServices());
  // These two are spoiled first, so the expectations below can only pass if InitGlobalVar actually
  // writes them, giving 3000 and 0.5.
  w->ui.TimerPeakSec = 1;
  w->ui.TIME_LONG_PRESS = 9.0;
  InitGlobalVar(*w);
  EXPECT_EQ(w->op.Frequency, 14070000);
  EXPECT_EQ(w->op.FrequencyPrev, 14070000);
  EXPECT_EQ(w->op.ModeWorkIdx, -1);
  EXPECT_EQ(w->board.boardPowerClass, 255);
  EXPECT_EQ(w->board.boardRegion, 255);
  EXPECT_EQ(w->proc.running, 1);
  EXPECT_EQ(w->op.ampBypass, 1);
  EXPECT_EQ(w->thresh.TSrow, -1);
  EXPECT_EQ(w->thresh.TuneThreshold[2], 1500);
  EXPECT_EQ(w->op.MAXbank, 3);
  EXPECT_EQ(w->remote.TcpPort, 6666);
  EXPECT_EQ(w->ui.frameDelay, 40000);
  EXPECT_EQ(w->setup->AutoTuneTipo, '0');
  EXPECT_STREQ(w->proc.version, "01.034");
  EXPECT_EQ(w->ui.TimerPeakSec, 3000);
  EXPECT_DOUBLE_EQ(w->ui.TIME_LONG_PRESS, 0.5);
  EXPECT_EQ(w->tuner.StepTune1, 8);  // the record's own start-up value
}

TEST(Works, FactoryResetFlags) {
  auto w = std::make_unique<Works>(sim::StandInServices());
  SetupRecord& s = *w->setup;
  // Each flag is set to the opposite of its expected reset value, so an untouched flag fails the
  // test.
  for (Flag* f : {&s.EnableKeyb, &s.EnableTouch, &s.DelayedTouch, &s.EnableSpi}) *f = '1';
  for (Flag* f : {&s.EnableLinear, &s.EnableTime, &s.EnableGPIO}) *f = '0';
  InitCompleteVar(*w);
  EXPECT_EQ(s.EnableKeyb, '0');
  EXPECT_EQ(s.EnableTouch, '0');
  EXPECT_EQ(s.DelayedTouch, '0');
  EXPECT_EQ(s.EnableSpi, '0');
  EXPECT_EQ(s.EnableLinear, '1');
  EXPECT_EQ(s.EnableTime, '1');
  EXPECT_EQ(s.EnableGPIO, '1');
  EXPECT_STREQ(s.LinPort, "/dev/ttyAMA0");
  EXPECT_EQ(w->tuner.AutoTuneMode, 1);
  EXPECT_EQ(w->remote.bufferingRatio, 100);
}

// The factory reset puts the peak meter and the long press back, but the
// meter scales follow the board (the forward meter is 120 on the 120 W model).
TEST(Works, FactoryResetGlobals) {
  auto w = std::make_unique<Works>(sim::StandInServices());
  w->ui.fattoremedia = 7;
  w->ui.PeakDecrement = 4.0;
  w->ui.PeakDecrementTime = 9;
  w->ui.TimerPeakSec = 1;
  w->ui.TIME_LONG_PRESS = 2.0;
  w->ui.number_ofStep_meter_FWD = 120;
  w->ui.number_ofStep_meter_REFL = 33;
  InitCompleteVar(*w);
  EXPECT_EQ(w->ui.fattoremedia, 2);
  EXPECT_DOUBLE_EQ(w->ui.PeakDecrement, 1.0);
  EXPECT_EQ(w->ui.PeakDecrementTime, 1);
  EXPECT_EQ(w->ui.TimerPeakSec, 3000);
  EXPECT_DOUBLE_EQ(w->ui.TIME_LONG_PRESS, 0.5);
  EXPECT_EQ(w->ui.number_ofStep_meter_FWD, 120);
  EXPECT_EQ(w->ui.number_ofStep_meter_REFL, 33);
  InitGlobalVar(*w);
  EXPECT_EQ(w->ui.number_ofStep_meter_FWD, 60);
  EXPECT_EQ(w->ui.number_ofStep_meter_REFL, 60);
}

// The menu's reset runs InitGlobalVar on a record in use: every field with a
// start-up value gets it back, those whose value is 0 included.
TEST(Works, InitGlobalVarResetsEveryFieldWithAStartUpValue) {
  // Each case spoils one field and reads it back as a double, so fields of different types fit in
  // one table. The want value is what InitGlobalVar must restore, for example MaxTempAllowed from
  // 750 back to 75.
  struct Case {
    const char* name;
    void (*spoil)(Works&);
    double (*value)(const Works&);
    double want;
  } cases[] = {
      {"fatalError", [](Works& w) { w.proc.fatalError = 1; },
       [](const Works& w) { return 1.0 * w.proc.fatalError; }, 0},
      {"loadDone", [](Works& w) { w.proc.loadDone = 1; },
       [](const Works& w) { return 1.0 * w.proc.loadDone; }, 0},
      {"calRows", [](Works& w) { w.cal.calRows = 7; },
       [](const Works& w) { return 1.0 * w.cal.calRows; }, 0},
      {"errLinkTimer", [](Works& w) { w.errors.errLinkTimer = 2000; },
       [](const Works& w) { return 1.0 * w.errors.errLinkTimer; }, 0},
      {"antennaIdx", [](Works& w) { w.op.antennaIdx = 2; },
       [](const Works& w) { return 1.0 * w.op.antennaIdx; }, 0},
      {"AutoTuneRun", [](Works& w) { w.tuner.AutoTuneRun = 1; },
       [](const Works& w) { return 1.0 * w.tuner.AutoTuneRun; }, 0},
      {"retryFailures", [](Works& w) { w.link.retryFailures = 5; },
       [](const Works& w) { return 1.0 * w.link.retryFailures; }, 0},
      {"RefLevelPlot", [](Works& w) { w.ui.RefLevelPlot = -20; },
       [](const Works& w) { return 1.0 * w.ui.RefLevelPlot; }, 0},
      {"EnableDebug", [](Works& w) { w.ui.EnableDebug = 2; },
       [](const Works& w) { return 1.0 * w.ui.EnableDebug; }, 0},
      {"remoteMode", [](Works& w) { w.remote.remoteMode = 1; },
       [](const Works& w) { return 1.0 * w.remote.remoteMode; }, 0},
      {"Isteresi2", [](Works& w) { w.thermal.Isteresi2 = 3; },
       [](const Works& w) { return 1.0 * w.thermal.Isteresi2; }, 1},
      {"MaxTempAllowed", [](Works& w) { w.thermal.MaxTempAllowed = 750; },
       [](const Works& w) { return 1.0 * w.thermal.MaxTempAllowed; }, 75},
      {"AudioBuffers", [](Works& w) { w.remote.AudioBuffers = 10; },
       [](const Works& w) { return 1.0 * w.remote.AudioBuffers; }, 20},
      {"ViewType", [](Works& w) { w.ui.ViewType = 0; },
       [](const Works& w) { return 1.0 * w.ui.ViewType; }, 1},
  };
  auto w = std::make_unique<Works>(sim::StandInServices());
  // The first call gives a fully initialised record, so the second call is tested as a reset of a
  // record in use, not as a first start.
  InitGlobalVar(*w);
  for (const Case& c : cases) c.spoil(*w);
  InitGlobalVar(*w);
  for (const Case& c : cases) EXPECT_EQ(c.value(*w), c.want) << c.name;
}

// The factory reset also puts the transceiver's mode offset back.
TEST(Works, FactoryResetModeOffset) {
  auto w = std::make_unique<Works>(sim::StandInServices());
  w->trx.RixParameters[kRixModeOffset] = 700;
  InitCompleteVar(*w);
  // The mode offset goes from the spoiled 700 back to 2500.
  EXPECT_EQ(w->trx.RixParameters[kRixModeOffset], 2500);
}

#include "core/works.h"

#include <gtest/gtest.h>

#include <memory>

TEST(Works, DefaultsAfterInitGlobalVar) {
  auto w = std::make_unique<Works>();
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
}

TEST(Works, FactoryResetFlags) {
  auto w = std::make_unique<Works>();
  SetupRecord& s = *w->setup;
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
  auto w = std::make_unique<Works>();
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

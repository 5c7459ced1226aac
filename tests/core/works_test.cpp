#include "core/works.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/globals.h"

TEST(Works, DefaultsAfterInitGlobalVar) {
  auto w = std::make_unique<Works>();
  TimerPeakSec = 1;
  TIME_LONG_PRESS = 9.0;
  InitGlobalVar(*w);
  EXPECT_EQ(w->Frequency, 14070000);
  EXPECT_EQ(w->FrequencyPrev, 14070000);
  EXPECT_EQ(w->ModeWorkIdx, -1);
  EXPECT_EQ(w->boardPowerClass, 255);
  EXPECT_EQ(w->boardRegion, 255);
  EXPECT_EQ(w->running, 1);
  EXPECT_EQ(w->ampBypass, 1);
  EXPECT_EQ(w->TSrow, -1);
  EXPECT_EQ(w->TuneThreshold[2], 1500);
  EXPECT_EQ(w->MAXbank, 3);
  EXPECT_EQ(w->TcpPort, 6666);
  EXPECT_EQ(w->frameDelay, 40000);
  EXPECT_EQ(w->setup->AutoTuneTipo, '0');
  EXPECT_STREQ(w->version, "01.034");
  EXPECT_EQ(TimerPeakSec, 3000);
  EXPECT_DOUBLE_EQ(TIME_LONG_PRESS, 0.5);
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
  EXPECT_EQ(w->AutoTuneMode, 1);
  EXPECT_EQ(w->bufferingRatio, 100);
}

// The factory reset puts the peak meter and the long press back, but the
// meter scales follow the board (the forward meter is 120 on the 120 W model).
TEST(Works, FactoryResetGlobals) {
  auto w = std::make_unique<Works>();
  fattoremedia = 7;
  PeakDecrement = 4.0;
  PeakDecrementTime = 9;
  TimerPeakSec = 1;
  TIME_LONG_PRESS = 2.0;
  number_ofStep_meter_FWD = 120;
  number_ofStep_meter_REFL = 33;
  InitCompleteVar(*w);
  EXPECT_EQ(fattoremedia, 2);
  EXPECT_DOUBLE_EQ(PeakDecrement, 1.0);
  EXPECT_EQ(PeakDecrementTime, 1);
  EXPECT_EQ(TimerPeakSec, 3000);
  EXPECT_DOUBLE_EQ(TIME_LONG_PRESS, 0.5);
  EXPECT_EQ(number_ofStep_meter_FWD, 120);
  EXPECT_EQ(number_ofStep_meter_REFL, 33);
  InitGlobalVar(*w);
  EXPECT_EQ(number_ofStep_meter_FWD, 60);
  EXPECT_EQ(number_ofStep_meter_REFL, 60);
}

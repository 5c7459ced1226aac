// The meters' arithmetic: SWR scale, dBm, value texts, needle angles and
// the peak hold with its countdown.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fresh_works.h"
#include "ui/display_loop.h"
#include "ui/meters.h"

namespace {

using testing_support::FreshWorks;

TEST(Meters, SwrScalePositions) {
  const struct {
    float swr;
    float position;
  } cases[] = {{0.5f, 0.0f}, {1.0f, 0.0f},  {1.25f, 5.5f},  {2.5f, 25.0f},
               {55.0f, 55.0f}, {100.0f, 60.0f}, {250.0f, 60.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(CalcolaSWR(c.swr), c.position) << c.swr;
  EXPECT_FLOAT_EQ(CalcolaSWR(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_FLOAT_EQ(CalcolaSWR(std::numeric_limits<float>::infinity()), 60.0f);
}

TEST(Meters, DbmOfOneWattIsThirty) { EXPECT_FLOAT_EQ(ConvertW_to_dBm(1.0f), 30.0f); }

class PowerText : public ::testing::Test, public FreshWorks {
 protected:
  std::string text(float watts, int units) {
    w.ui.PowerUnits = static_cast<uint8_t>(units);
    char s[32];
    FormatPower(w, watts, s, sizeof s);
    return s;
  }
};

TEST_F(PowerText, WattsAndDbm) {
  const struct {
    float watts;
    int units;
    const char* shown;
  } cases[] = {
      {75.0f, 0, "75.0W"},      {0.0f, 0, "0.0W"},         {1.0f, 1, "30.0dBm"},
      {0.0005f, 1, "---dBm"},   {0.0f, 1, "---dBm"},       {100.0f, 1, "50.0dBm"},
      {std::nanf(""), 1, "---dBm"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.watts, c.units), c.shown) << c.watts;
}

TEST(Meters, NeedleSweepsFromLeftToRight) {
  const double k = 3.141692653;
  EXPECT_DOUBLE_EQ(NeedleAngleLeft(0, 60), 0.24 * k);
  EXPECT_DOUBLE_EQ(NeedleAngleLeft(60, 60), -0.24 * k);
  EXPECT_NEAR(NeedleAngleLeft(30, 60), 0.0, 1e-12);
  EXPECT_FLOAT_EQ(NeedleAngleRight(60.0f, 60), -0.24f * 3.1416926f);
  // A scale of no steps (a broken setting) reads as the standard one.
  EXPECT_DOUBLE_EQ(NeedleAngleLeft(60, 0), NeedleAngleLeft(60, 60));
  int x = 0, y = 0;
  ASSERT_TRUE(NeedleTip(210, 0.0, x, y));
  // Upright: the side constant is a shade above a quarter turn, so the tip
  // lands just left of and above the whole pixel.
  EXPECT_EQ(x, 209);
  EXPECT_EQ(y, 74);
  EXPECT_FALSE(NeedleTip(210, std::nan(""), x, y));
}

class PeakHold : public ::testing::Test, public FreshWorks {};

// A single 50 over a steady 10 with the defaults: held and lowered by 1.0
// every second cycle while its 3000 ms run, then a third of the way towards
// 10 on each cycle.
TEST_F(PeakHold, CatchesHoldsLowersThenGlides) {
  ASSERT_EQ(w.ui.TimerPeakSec, 3000);
  ASSERT_EQ(w.ui.fattoremedia, 2);
  const int64_t frame = 40;
  CalcolaPwrPeak(w, 50.0f);
  EXPECT_FLOAT_EQ(w.ui.meter.peakHoldFwd, 50.0f);
  EXPECT_EQ(w.ui.meter.peakTimerFwd, 3000);
  DisplayCountdowns(w, frame);
  int cycle = 1;
  for (; w.ui.meter.peakTimerFwd > 0; ++cycle) {
    EXPECT_FLOAT_EQ(w.ui.meter.peakHoldFwd, 50.0f - float(cycle / 2)) << cycle;
    CalcolaPwrPeak(w, 10.0f);
    DisplayCountdowns(w, frame);
  }
  EXPECT_EQ(cycle, 3000 / frame);
  float hold = w.ui.meter.peakHoldFwd;
  EXPECT_FLOAT_EQ(hold, 50.0f - float(cycle / 2));
  for (int i = 0; i < 5; ++i) {
    CalcolaPwrPeak(w, 10.0f);
    DisplayCountdowns(w, frame);
    hold = (2.0f * hold + 10.0f) / 3.0f;
    EXPECT_FLOAT_EQ(w.ui.meter.peakHoldFwd, hold) << i;
  }
  // A new higher peak is caught at once and held again.
  CalcolaPwrPeak(w, 40.0f);
  EXPECT_FLOAT_EQ(w.ui.meter.peakHoldFwd, 40.0f);
  EXPECT_EQ(w.ui.meter.peakTimerFwd, 3000);
}

TEST_F(PeakHold, IgnoresValuesThatAreNotNumbers) {
  CalcolaPwrPeak2(w, 20.0f);
  CalcolaPwrPeak2(w, std::nanf(""));
  EXPECT_FLOAT_EQ(w.ui.meter.peakHoldRight, 20.0f);
}

TEST_F(PeakHold, CountdownsRunOnElapsedTime) {
  w.errors.errLinkTimer = 100;
  DisplayCountdowns(w, 40);
  EXPECT_EQ(w.errors.errLinkTimer, 60);
  DisplayCountdowns(w, 100);
  EXPECT_EQ(w.errors.errLinkTimer, 0);
}

}  // namespace

// A held key through the front panel's timing into the key dispatch: on the
// manual tune screen "up L" steps the inductor once when the press becomes
// long, then every 0.1 s, from the 16th step every 0.02 s, up to 511.
#include <gtest/gtest.h>

#include <vector>

#include "input/panel_fixture.h"
#include "tuner/tune_value.h"
#include "ui/key_dispatch.h"

namespace {

class KeyRepeat : public testing_support::PanelTest {
 protected:
  KeyRepeat() {
    w.services.keyEvent = DecodeTasto;
    w.ui.TIME_LONG_PRESS = 0.5;
    w.ui.currentScreen = kScreenManualTune;
    w.tuner.TuneVal = MakeTuneValue(40, 0, 1);
    ReadTnePar(w);
  }
};

TEST_F(KeyRepeat, HeldUpLStepsSlowlyThenFastUpTo511) {
  gpio.press(3);
  std::vector<int64_t> at;  // fake-clock time of each step
  int32_t l = w.tuner.TuneL;
  while (now < 20000 && at.size() < 600) {
    pass();
    if (w.tuner.TuneL != l) {
      ASSERT_EQ(w.tuner.TuneL, l + 1);
      l = w.tuner.TuneL;
      at.push_back(now);
    }
  }
  ASSERT_EQ(at.size(), 511u);
  EXPECT_EQ(w.tuner.TuneL, 511);
  EXPECT_EQ(DecodeInduttanzaFromTuneval(w.tuner.TuneVal), 511);
  EXPECT_EQ(DecodeCapacitaFromTuneval(w.tuner.TuneVal), 40u);
  // The long press after the debounce and 0.5 s.
  EXPECT_GT(at[0], 500);
  EXPECT_LT(at[0], 530);
  for (size_t i = 1; i < at.size(); ++i) {
    const int64_t gap = at[i] - at[i - 1];
    // Step i + 1 follows step i: 0.1 s apart up to the 15th, then 0.02 s.
    const int64_t repeat = i + 1 < 16 ? 100 : 20;
    EXPECT_GT(gap, repeat) << "step " << i + 1;
    EXPECT_LE(gap, repeat + 4) << "step " << i + 1;
  }
  gpio.release(3);
  pass(20);
  EXPECT_EQ(w.tuner.TuneL, 511);
  EXPECT_EQ(w.ui.currentScreen, kScreenManualTune);
}

}  // namespace

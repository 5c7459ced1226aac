// Debounce, short and long presses, repeats and the start-up service
// combinations, on the register model with a fake clock.
#include "input/buttons.h"

#include <gtest/gtest.h>

#include <string>

#include "input/panel_fixture.h"
#include "stand_in_services.h"

namespace {

using testing_support::KeyEvent;
using testing_support::PanelTest;

using Buttons = PanelTest;

// A level pattern for button 3, one letter a pass (P pressed, R released):
// the pass on which the press is accepted, 0 when it never is.
TEST_F(Buttons, DebounceAcceptsOnTheSixthDifferingPass) {
  const struct {
    const char* pattern;
    int acceptedAt;
  } cases[] = {
      {"PPPPPRRRRRRRRRR", 0},  // a bounce of 5 passes is ignored
      {"PPPPPP", 6},
      {"P", 0},
      // The count is not cleared by a return to the accepted level: the
      // differing passes add up.
      {"PPPRRPPP", 8},
      {"PRPRPRPRPRP", 11},
  };
  for (const auto& c : cases) {
    Buttons::now = 0;
    GpioPanel fresh(gpio);
    panel.buttons = fresh.buttons;
    int accepted = 0;
    std::string p = c.pattern;
    for (size_t i = 0; i < p.size(); ++i) {
      hold(3, p[i] == 'P', 1);
      if (accepted == 0 && panel.buttons.key[2].pressed) accepted = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(accepted, c.acceptedAt) << c.pattern;
    gpio.release(3);
  }
}

TEST_F(Buttons, ShortPressOnReleaseOnly) {
  hold(4, true, 50);  // 100 ms, well under the long-press time
  EXPECT_TRUE(recorded.empty());
  hold(4, false, 10);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].key, 4);
  EXPECT_EQ(recorded[0].flags, 0);
  // The release is accepted on the 6th released pass.
  EXPECT_EQ(recorded[0].atMs, 100 + 5 * 2);
}

TEST_F(Buttons, LongPressFlagsOneEventAndNoShortOne) {
  for (int key = 1; key <= 6; ++key) {
    recorded.clear();
    hold(key, true, 600);  // 1.2 s
    hold(key, false, 10);
    ASSERT_EQ(recorded.size(), 1u) << key;
    EXPECT_EQ(recorded[0].key, key);
    EXPECT_EQ(recorded[0].flags, 1 << (key - 1));
  }
}

TEST_F(Buttons, LongPressTimeIsTheSetting) {
  w.ui.TIME_LONG_PRESS = 1.0;
  hold(2, true, 6);  // accepted at 10 ms: the timing starts there
  int64_t acceptedAt = now - 2;
  hold(2, true, 700);
  ASSERT_EQ(recorded.size(), 1u);
  // The first pass on which more than 1 s has passed.
  EXPECT_EQ(recorded[0].atMs - acceptedAt, 1002);
}

TEST_F(Buttons, MessageBitComesBeforeTheLongEvent) {
  hold(5, true, 6);
  int64_t acceptedAt = now - 2;
  int64_t bitAt = -1;
  while (recorded.empty()) {
    pass();
    if (bitAt < 0 && (w.ui.MessageFlags & kMsgSecondFunction) != 0) bitAt = now - 2;
  }
  // First pass past 0.35 s, then the event on the first past 0.5 s.
  EXPECT_EQ(bitAt - acceptedAt, 352);
  EXPECT_EQ(recorded[0].atMs - acceptedAt, 502);
}

TEST_F(Buttons, RepeatsEveryTenthThenEveryFiftiethOfASecond) {
  repeatAnswer = 1;
  hold(3, true, 6);
  int64_t acceptedAt = now - 2;
  passUntil(acceptedAt + 502 + 14 * 102 + 10 * 22 + 1);
  ASSERT_EQ(recorded.size(), 25u);
  EXPECT_EQ(recorded[0].atMs - acceptedAt, 502);
  for (size_t i = 1; i < recorded.size(); ++i) {
    // Events 2 to 15 come 0.1 s apart, from the 16th on 0.02 s apart (the
    // first pass past the period).
    int64_t gap = recorded[i].atMs - recorded[i - 1].atMs;
    EXPECT_EQ(gap, i < 15 ? 102 : 22) << "event " << i + 1;
    EXPECT_EQ(recorded[i].flags, 0x04);
  }
  hold(3, false, 10);
  EXPECT_EQ(recorded.size(), 25u) << "no short press after repeats";

  // The next press counts its repeats from the start again.
  recorded.clear();
  hold(3, true, 6 + 400);
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_EQ(recorded[1].atMs - recorded[0].atMs, 102);
}

TEST_F(Buttons, ASecondButtonWaitsForTheFirst) {
  hold(1, true, 10);
  ASSERT_TRUE(panel.buttons.key[0].pressed);
  hold(2, true, 20);
  EXPECT_FALSE(panel.buttons.key[1].pressed);
  // Button 1 lets go; button 2, held all along, is taken on the same pass.
  hold(1, false, 6);
  EXPECT_FALSE(panel.buttons.key[0].pressed);
  EXPECT_TRUE(panel.buttons.key[1].pressed);
  hold(2, false, 10);
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].key, 1);
  EXPECT_EQ(recorded[1].key, 2);
  EXPECT_EQ(recorded[1].flags, 0);
}

TEST_F(Buttons, TheStandInDispatchAsksForNoRepeat) {
  w.services.keyEvent = sim::StandInServices().keyEvent;
  hold(6, true, 600);
  hold(6, false, 10);
  EXPECT_TRUE(recorded.empty());
  EXPECT_FALSE(panel.buttons.key[5].pressed);
}

// During the start-up countdown: the combinations and no key events.
TEST_F(Buttons, ServiceCombinationsDuringTheCountdown) {
  const struct {
    std::vector<int> keys;
    int passes;
    bool interrupted;  // released for one pass after 3 passes
    uint8_t serviceMode, menuAll;
  } cases[] = {
      {{2, 3, 5}, 5, false, 0, 0},       {{2, 3, 5}, 6, false, 1, 0}, {{1, 6}, 6, false, 0, 1},
      {{1, 6}, 5, false, 0, 0},          {{2, 3}, 20, false, 0, 0},   {{2, 3, 5}, 6, true, 0, 0},
      {{1, 2, 3, 5, 6}, 6, false, 1, 1},
  };
  for (const auto& c : cases) {
    w.proc.startInitThread = 1;
    w.input.serviceMode = 0;
    w.input.menuAll = 0;
    recorded.clear();
    panel.buttons = GpioPanel(gpio).buttons;
    for (int k : c.keys) gpio.press(k);
    if (c.interrupted) {
      pass(3);
      for (int k : c.keys) gpio.release(k);
      pass();
      for (int k : c.keys) gpio.press(k);
      pass(c.passes - 3);
    } else {
      pass(c.passes);
    }
    for (int k : c.keys) gpio.release(k);
    pass(300);
    EXPECT_EQ(w.input.serviceMode, c.serviceMode) << c.keys.size() << " keys " << c.passes;
    EXPECT_EQ(w.input.menuAll, c.menuAll) << c.keys.size() << " keys " << c.passes;
    EXPECT_TRUE(recorded.empty());
  }
}

}  // namespace

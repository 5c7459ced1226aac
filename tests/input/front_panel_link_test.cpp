// The front-panel controller link, driven by the GPIO thread's own pass
// against the controller model behind the register model.
#include "input/front_panel_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "input/gpio_pins.h"
#include "input/panel_fixture.h"
#include "input/power_off.h"
#include "protection/temp_log.h"
#include "ui/menu.h"
#include "ui/menu_service.h"

namespace {

using testing_support::PanelTest;
using FrontPanelLink = PanelTest;

TEST_F(FrontPanelLink, PollsTheSuppliesAndTheVersionWithAPause) {
  std::vector<int> at;
  for (int i = 0; i < 2300; ++i) {
    size_t before = gpio.commands().size();
    pass();
    if (gpio.commands().size() != before) at.push_back(i);
  }
  const std::vector<uint8_t> expected = {0xD1, 0xD2, 0xD3, 0xD0, 0xD1,
                                         0xD2, 0xD3, 0xD0, 0xD1, 0xD2};
  EXPECT_EQ(gpio.commands(), expected);
  // One command every 201 passes (about 0.4 s), and a slot without one
  // after the version.
  ASSERT_EQ(at.size(), expected.size());
  const std::vector<int> slots = {0, 1, 2, 3, 5, 6, 7, 8, 10, 11};
  for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(at[i], slots[i] * 201) << i;
  EXPECT_EQ(gpio.framingErrors(), 0);

  // The replies land by the command's low three bits.
  EXPECT_EQ(w.proc.tinyVersion, 0x17);
  EXPECT_EQ(w.proc.tinyV12, gpio.rawFor(12.0));
  EXPECT_EQ(w.proc.tinyV15, gpio.rawFor(15.0));
  EXPECT_EQ(w.proc.tinyVamp, gpio.rawFor(13.8));
  // Which the status page turns back into volts.
  EXPECT_NEAR(CalvTensVadcAmp(w, w.proc.tinyV12), 12.0, 0.1);
  EXPECT_NEAR(CalvTensVadcAmp(w, w.proc.tinyVamp), 13.8, 0.1);
  EXPECT_EQ(w.input.tinyOut, kTinyIdle);
}

// The settings menu's use mode and its power-off reach the controller on
// the GPIO thread's next passes.
TEST_F(FrontPanelLink, TheMenusCommandsReachTheController) {
  InitMenuKelo(w);
  pass();  // the first poll
  w.remote.remoteMode = 1;
  ApplyUseMode(w);
  pass(201);
  w.remote.remoteMode = 0;
  ApplyUseMode(w);
  pass(201);
  w.menu.menuItem = 32;  // "Turn Off Hardware"
  w.menu.powerOffArm = 1;
  ModifyParameter(w, kMenuEnter);
  pass(201);
  EXPECT_EQ(gpio.commands(), (std::vector<uint8_t>{0xD1, 0x95, 0xA5, 0x85}));
}

TEST_F(FrontPanelLink, PriorityBeforeMailboxBeforePolls) {
  gpio.setStatus(0x5A);
  pass();  // the first poll
  w.proc.tinyCmd = 0xC5;
  w.input.tempflag_processextREMLOCOFF = 0x95;
  pass(201);
  EXPECT_EQ(w.input.tempflag_processextREMLOCOFF, 0);
  EXPECT_EQ(w.proc.tinyCmd, 0xC5);  // still waiting its turn
  pass(201);
  EXPECT_EQ(w.proc.tinyCmd, 0);  // sent: the caller may go on
  EXPECT_EQ(w.proc.tinyStatus, 0x5A);
  pass(201);
  EXPECT_EQ(gpio.commands(), (std::vector<uint8_t>{0xD1, 0x95, 0xC5, 0xD2}));
  EXPECT_TRUE(traced("CMD TINY PRIORITY 95\n"));
  EXPECT_TRUE(traced("CMD TINY EXT c5\n"));
}

TEST_F(FrontPanelLink, AStuckLineGivesAllOnesOrAllZeros) {
  const struct {
    uint16_t line;
    uint8_t value;
  } cases[] = {{0xFFF, 0xFF}, {0x000, 0x00}};
  for (const auto& c : cases) {
    gpio.setReplyOverride(c.line);
    pass(201 * 5);  // a whole cycle: the four polls and the pause
    EXPECT_EQ(w.proc.tinyV12, c.value);
    EXPECT_EQ(w.proc.tinyV15, c.value);
    EXPECT_EQ(w.proc.tinyVamp, c.value);
    EXPECT_EQ(w.proc.tinyVersion, c.value);
  }
  EXPECT_EQ(w.input.tinyOut, kTinyIdle);
}

TEST_F(FrontPanelLink, TheIdleMarkerIsNeverSent) {
  w.proc.tinyCmd = 0xFF;
  pass();
  EXPECT_EQ(w.proc.tinyCmd, 0);
  EXPECT_TRUE(gpio.commands().empty());
  EXPECT_TRUE(logged("front-panel command ff cannot be sent"));
}

TEST_F(FrontPanelLink, StatusPins) {
  // After start-up the buttons read released through their pull-ups.
  uint32_t levels = ReadPinLevels(gpio);
  for (int key = 1; key <= kButtons; ++key) EXPECT_NE(levels & (1u << buttonPin(key)), 0u);
  for (int pin : {kPinTinyData, kPinTinyClock, kPinUpdateArmed, kPinAlive})
    EXPECT_TRUE(gpio.isOutput(pin)) << pin;
  EXPECT_FALSE(gpio.isOutput(buttonPin(1)));
  uint64_t alive = gpio.alivePulses();
  pass(10);
  EXPECT_EQ(gpio.alivePulses(), alive + 10);
  EXPECT_TRUE(gpio.outputHigh(kPinUpdateArmed));
  w.sys.updFlags = kUpdFirmwareArmed;
  pass();
  EXPECT_FALSE(gpio.outputHigh(kPinUpdateArmed));
  w.sys.updFlags = kUpdRemoteService;
  pass();
  EXPECT_TRUE(gpio.outputHigh(kPinUpdateArmed));
}

// The power-off: with button 1 released, 0.3 s and then 1.5 s, and the
// command goes first on the next slot.
TEST_F(FrontPanelLink, PowerOffAfterTheRelease) {
  bool off = false;
  gpio.onPowerOff([&off] { off = true; });
  gpio.press(1);
  pass(20);
  w.ui.shutdownState = kShutdownRequested;
  pass(100);
  EXPECT_EQ(w.ui.shutdownState, kShutdownRequested) << "waits for the release";
  gpio.release(1);
  pass(6);
  EXPECT_EQ(w.ui.shutdownState, kShutdownReleased);
  int64_t releasedAt = now - 2;
  int64_t countingAt = -1, commandAt = -1;
  while (!off && now < releasedAt + 5000) {
    pass();
    if (countingAt < 0 && w.ui.shutdownState == kShutdownCounting) countingAt = now - 2;
    if (commandAt < 0 && !gpio.commands().empty() && gpio.commands().back() == kTinyPowerOff)
      commandAt = now - 2;
  }
  ASSERT_TRUE(off);
  EXPECT_EQ(countingAt - releasedAt, 300);
  // 1.8 s after the release, plus the wait for the next command slot.
  EXPECT_GE(commandAt - releasedAt, 1800);
  EXPECT_LE(commandAt - releasedAt, 1800 + 201 * 2);
  EXPECT_TRUE(traced("CMD TINY PRIORITY 85\n"));
  EXPECT_TRUE(gpio.poweredOff());
}

// The thread passes every 20 ms only while nothing on the panel moves.
TEST_F(FrontPanelLink, ThePanelRestsOnlyWhileNothingMoves) {
  pass();
  EXPECT_TRUE(PanelAtRest(w, panel));

  gpio.press(3);
  pass();
  EXPECT_FALSE(PanelAtRest(w, panel)) << "a level down, not yet accepted";
  pass(10);
  gpio.release(3);
  pass();
  EXPECT_FALSE(PanelAtRest(w, panel)) << "accepted pressed until the release is";
  pass(10);
  EXPECT_TRUE(PanelAtRest(w, panel));

  w.ui.shutdownState = kShutdownRequested;
  EXPECT_FALSE(PanelAtRest(w, panel)) << "the power-off under way";
  w.ui.shutdownState = kShutdownIdle;
  w.proc.tinyCmd = 0xC5;
  EXPECT_FALSE(PanelAtRest(w, panel)) << "the mailbox counts the passes it waits";
  w.proc.tinyCmd = 0;
  w.input.tempflag_processextREMLOCOFF = 0x95;
  EXPECT_FALSE(PanelAtRest(w, panel)) << "a priority command waits";
  w.input.tempflag_processextREMLOCOFF = 0;
  EXPECT_TRUE(PanelAtRest(w, panel));
  w.proc.startInitThread = 1;
  EXPECT_FALSE(PanelAtRest(w, panel)) << "the service combinations are counted in passes";
}

// A rest of n passes followed by one pass sends the next command exactly
// when n + 1 ordinary passes would have.
TEST_F(FrontPanelLink, ARestCountsTowardsTheSpacing) {
  pass();  // the first poll; the spacing starts
  ASSERT_EQ(gpio.commands().size(), 1u);
  for (int rested = 0; rested < 39; ++rested) {
    pass();
    RestTinyLink(w, 4);
  }
  ASSERT_EQ(gpio.commands().size(), 1u) << "195 passes stood for";
  pass(5);
  ASSERT_EQ(gpio.commands().size(), 1u) << "200 passes stood for";
  pass();
  EXPECT_EQ(gpio.commands(), (std::vector<uint8_t>{0xD1, 0xD2}));
  RestTinyLink(w, 1000);
  EXPECT_EQ(w.input.tinyPollTimer, 0) << "never below zero";
}

}  // namespace

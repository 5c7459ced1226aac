// The bench's front panel with the controller running: the power-off from
// the panel ends the bench as a power cut would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench.h"
#include "core/works.h"
#include "input/front_panel_link.h"
#include "input/gpio_thread.h"
#include "input/power_off.h"
#include "stand_in_services.h"
#include "support/await.h"
#include "support/emulation.h"
#include "support/test_root.h"

namespace {

using namespace std::chrono_literals;
using testing_support::awaitCondition;

sim::BenchOptions fastBench(const std::string& root) {
  sim::BenchOptions o;
  o.root = root;
  o.speed = 20;
  o.httpPort = 0;
  return o;
}

TEST(BenchFrontPanel, PowerOffReachesTheControllerAndCutsThePower) {
  testing_support::TempFolder dir;
  sim::Bench bench(fastBench(dir.root()));
  std::atomic<bool> cut{false};
  bench.setPowerCut([&cut] { cut = true; });
  auto works = std::make_unique<Works>(sim::StandInServices());
  std::thread controller([&] { bench.run(*works); });
  auto logged = [&](const std::string& line) {
    for (const std::string& l : bench.platform().logLines())
      if (l == line) return true;
    return false;
  };
  ASSERT_TRUE(awaitCondition([&] { return logged("info: GPIO loop start"); }, 60s));
  // As the key dispatch leaves it after a long press of button 1, released.
  works->ui.shutdownState = kShutdownRequested;
  EXPECT_TRUE(awaitCondition([&] { return cut.load(); }, 60s));
  EXPECT_TRUE(bench.gpio().poweredOff());
  ASSERT_FALSE(bench.gpio().commands().empty());
  EXPECT_EQ(bench.gpio().commands().back(), kTinyPowerOff);
  works->proc.running = 0;
  controller.join();
}

// Unless told otherwise, the bench says so and ends at once.
TEST(BenchFrontPanel, APowerCutEndsTheBench) {
  GTEST_FLAG_SET(death_test_style, kDeathTestStyle);
  testing_support::TempFolder dir;
  EXPECT_EXIT(
      {
        sim::Bench bench(fastBench(dir.root()));
        StartGpioPins(bench.gpio());
        ExchangeTinyCommand(bench.gpio(), kTinyPowerOff);
        std::this_thread::sleep_for(10s);  // never reached
      },
      testing::ExitedWithCode(0), "front-panel controller switched the unit off");
}

// The button calls the bench page uses: a hold lets go by itself on the
// bench clock, once the panel has read it a few times (more than its
// debounce); unread, it waits for the panel up to 5 s.
TEST(BenchFrontPanel, HoldReleasesOnTheBenchClockOnceThePanelReadIt) {
  int64_t now = 1000;
  sim::BenchGpio gpio([&now] { return now; }, nullptr);
  const uint32_t pin3 = 1u << 24;
  auto readLevels = [&](int times) {
    for (int i = 0; i < times; ++i) EXPECT_EQ(gpio.read(plat::kGpioLev0) & pin3, 0u);
  };
  gpio.hold(3, 150);
  EXPECT_TRUE(gpio.pressed(3));
  readLevels(7);
  now += 150;
  EXPECT_TRUE(gpio.pressed(3));  // read 7 times: not yet through a debounce
  readLevels(1);
  EXPECT_FALSE(gpio.pressed(3));

  gpio.hold(3, 150);
  now += 150 + 4999;
  EXPECT_TRUE(gpio.pressed(3));  // nobody read it
  now += 1;
  EXPECT_FALSE(gpio.pressed(3));
  for (int bad : {0, 7, -1}) {
    gpio.press(bad);
    EXPECT_FALSE(gpio.pressed(bad));
  }
  gpio.press(6);
  EXPECT_TRUE(gpio.pressed(6));
  gpio.release(6);
  EXPECT_FALSE(gpio.pressed(6));
}

}  // namespace

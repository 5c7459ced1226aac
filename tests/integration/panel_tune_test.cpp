// A tune from the front panel: the GPIO thread reads the simulated buttons
// and hands each press to the key dispatch, which goes to the tuner menu and
// starts a complete search; the Linear thread runs it against the simulated
// amplifier board, whose reflected power follows the tuner in front of a
// mismatched antenna. The stored tune comes back when the tuner leaves its
// bypass.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "amplink/linear.h"
#include "antenna.h"
#include "board/board_simulator.h"
#include "board/tuner_load_model.h"
#include "core/works.h"
#include "input/buttons.h"
#include "input/gpio_thread.h"
#include "support/await.h"
#include "support/fresh_works.h"
#include "tuner/tune_value.h"
#include "tuner_model.h"
#include "ui/key_dispatch.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kHz = 7074000;  // memory slot 2115
const sim::Impedance kAntenna{200.0, 100.0};

class PanelTune : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  PanelTune() : FreshWorks(4.0) {}
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(board.start(&error)) << error;
    ASSERT_TRUE(board.linkAt(root.path("/dev/ttyAMA0"), &error)) << error;
    tuner->setAntenna(sim::fixedLoad(kAntenna));
    board.board().setLoad(std::make_shared<sim::TunerLoadModel>(tuner));
    board.board().setDrive(1.0);  // a 1 W carrier from the transceiver
    board.board().setMeasuredFrequency(kHz);

    copyText(w.setup->LinPort, "/dev/ttyAMA0");
    w.tuner.AutoTuneMode = 1;
    w.op.ModeWorkIdx = 0;
    w.tuner.AttenuatorTune = 3;
    w.cal.KostPWRIN = 150;
    w.cal.KostFORW = 140;
    w.cal.KostREFL = 100;
    w.op.Frequency = kHz;
    // Every press of this test is short, however slowly a loaded machine
    // runs the GPIO thread.
    w.ui.TIME_LONG_PRESS = 1.0e6;
    w.input.keyEvent = DecodeTasto;
    linear = std::thread([this] { Linear(w); });
    gpio = std::thread([this] { GPIO(w); });
  }

  void TearDown() override {
    w.proc.running = 0;
    if (gpio.joinable()) gpio.join();
    if (linear.joinable()) linear.join();
    board.stop();
  }

  bool await(const std::function<bool()>& done, std::chrono::seconds deadline = 120s) {
    return testing_support::awaitCondition(done, deadline);
  }
  // Holds `button` until the GPIO thread has seen it pressed, then lets go
  // until it has seen it released: one short press.
  void press(int button) {
    for (bool down : {true, false}) {
      if (down)
        root.gpio().press(button);
      else
        root.gpio().release(button);
      const uint32_t from = w.input.gpioPasses;
      ASSERT_TRUE(await([&] { return w.input.gpioPasses > from + 2 * kDebouncePasses; }));
    }
  }
  bool awaitBoardTune(uint32_t value) {
    return await([&] { return board.board().state().tuneValue == value; });
  }

  sim::BoardSimulator board;
  std::shared_ptr<sim::TunerLoad> tuner = std::make_shared<sim::TunerLoad>();
  std::thread linear;
  std::thread gpio;
};

TEST_F(PanelTune, TuneKeyOfTheTunerMenuMatchesTheAntennaAndTheAtuKeyRecallsIt) {
  ASSERT_GT(tuner->swr(0, kHz), 3.0);
  ASSERT_EQ(w.ui.currentScreen, kScreenMain);
  press(4);  // TUNE: the tuner menu
  ASSERT_EQ(w.ui.currentScreen, kScreenTunerMenu);
  press(3);  // TUNE: a complete search
  ASSERT_TRUE(await([&] { return w.tuner.AutoTuneRun != 0; }));
  ASSERT_TRUE(await([&] { return w.tuner.AutoTuneRun == 0; }));
  const uint32_t result = w.tuner.TuneVal;
  ASSERT_TRUE(awaitBoardTune(result));
  EXPECT_LT(tuner->swr(result, kHz), 1.5) << std::hex << result;
  char line[64];
  std::snprintf(line, sizeof line, "2115 7075000 1 %d %d %u\n", DecodeModoFromTuneval(result),
                DecodeInduttanzaFromTuneval(result), DecodeCapacitaFromTuneval(result));
  EXPECT_EQ(root.read("/opt/set/atu_ant1.txt"), line);

  press(4);  // ATU: bypass
  EXPECT_EQ(w.op.TuneBypass, 1);
  ASSERT_TRUE(awaitBoardTune((result & ~kTuneModeMask) | kTuneBypassBit));
  press(4);  // ATU: the stored tune of this frequency again
  EXPECT_EQ(w.op.TuneBypass, 0);
  EXPECT_TRUE(awaitBoardTune(result));

  press(1);  // BACK
  EXPECT_EQ(w.ui.currentScreen, kScreenMain);
}

}  // namespace

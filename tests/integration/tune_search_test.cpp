// The tune search end to end: the Linear thread over a pseudo-terminal to
// the simulated amplifier board, whose reflected power follows the L network
// the tune values switch in front of a mismatched antenna; started by a call,
// or from the simulated front panel through the GPIO thread and the key
// dispatch.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "amplink/command_link.h"
#include "amplink/linear.h"
#include "antenna.h"
#include "board/board_simulator.h"
#include "board/tuner_load_model.h"
#include "core/works.h"
#include "input/buttons.h"
#include "input/gpio_thread.h"
#include "protection/errors.h"
#include "support/await.h"
#include "support/fresh_works.h"
#include "tuner/auto_tune.h"
#include "tuner/tune_control.h"
#include "tuner/tune_memory.h"
#include "tuner/tune_value.h"
#include "tuner_model.h"
#include "ui/key_dispatch.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kHz = 7074000;  // memory slot 2115
const sim::Impedance kAntenna{200.0, 100.0};

// The link's pauses run 4 times faster; the board's answer time stays far
// inside the shortened reply time-out (375 ms) even on a loaded machine, so
// no reply comes after its resend.
class TuneSearchOnBoard : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  TuneSearchOnBoard() : FreshWorks(4.0) {}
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
    // The detector offsets start-up uses without an offset file.
    w.cal.KostPWRIN = 150;
    w.cal.KostFORW = 140;
    w.cal.KostREFL = 100;
    w.op.Frequency = kHz;
    linear = std::thread([this] { Linear(w); });
  }

  void TearDown() override {
    w.proc.running = 0;
    if (linear.joinable()) linear.join();
    board.stop();
  }

  bool await(const std::function<bool()>& done, std::chrono::seconds deadline = 120s) {
    return testing_support::awaitCondition(done, deadline);
  }
  bool awaitBoardTune(uint32_t value) {
    return await([&] { return board.board().state().tuneValue == value; });
  }
  int tuneCommands() {
    int n = 0;
    for (const std::string& c : board.commands()) n += c.compare(0, 3, "MT1") == 0;
    return n;
  }
  double swrOf(uint32_t value) { return tuner->swr(value, kHz); }
  // The tune memory file's line for `value` stored at this frequency.
  static std::string memoryLine(uint32_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "2115 7075000 1 %d %d %u\n", DecodeModoFromTuneval(value),
                  DecodeInduttanzaFromTuneval(value), DecodeCapacitaFromTuneval(value));
    return line;
  }

  // A search from the TUNE key to its end, its result stored; then the
  // tuner in bypass and the memory recalled.
  void searchStoreAndRecall();

  sim::BoardSimulator board;
  std::shared_ptr<sim::TunerLoad> tuner = std::make_shared<sim::TunerLoad>();
  std::thread linear;
};

TEST_F(TuneSearchOnBoard, CompleteSearchMatchesStoresAndIsRecalled) { searchStoreAndRecall(); }

// The match search (AutoTuneTipo '1') over the same line: its result is
// stored and recalled as the defined search's is.
TEST_F(TuneSearchOnBoard, MatchSearchMatchesStoresAndIsRecalled) {
  w.setup->AutoTuneTipo = '1';
  searchStoreAndRecall();
  EXPECT_TRUE(root.traced("START MATCH SEARCH"));
}

void TuneSearchOnBoard::searchStoreAndRecall() {
  const double untuned = swrOf(0);
  ASSERT_GT(untuned, 3.0);
  // The link's first exchanges are over before the key is pressed, as on
  // the unit.
  ASSERT_TRUE(await([&] { return board.commands().size() >= 4; }));
  GoTune(w);
  ASSERT_EQ(w.tuner.AutoTuneRun, 1);
  ASSERT_TRUE(await([&] { return w.tuner.AutoTuneRun == 0; }));
  const uint32_t result = w.tuner.TuneVal;
  ASSERT_TRUE(awaitBoardTune(result));
  EXPECT_LT(swrOf(result), 1.5) << std::hex << result << " resends " << w.link.retryTotal;
  EXPECT_EQ(ExistError(w, kErrTuneMaxSwr), 0);
  EXPECT_EQ(ExistError(w, kErrTuneLowPwr), 0);

  EXPECT_EQ(root.read("/opt/set/atu_ant1.txt"), memoryLine(result));

  // Elsewhere and back: the tuner goes to bypass, then the memory returns.
  IncPNTIn_CMDLinear(kLinkTuneBypassOnly, w);
  ASSERT_TRUE(awaitBoardTune(kTuneBypassBit));
  GestioneLoadTuneVal(w);
  char recalled[16];
  std::snprintf(recalled, sizeof recalled, "MT1%08X;", result);
  EXPECT_TRUE(board.waitForLog(
      [&](const std::vector<sim::BoardExchange>& log) {
        return !log.empty() && log.back().command == recalled;
      },
      60s));
  EXPECT_TRUE(awaitBoardTune(result));
  EXPECT_EQ(w.op.TuneBypass, 0);
}

TEST_F(TuneSearchOnBoard, TuneKeyDuringTheSearchAbortsWithoutStoring) {
  GoTune(w);
  ASSERT_TRUE(await([&] { return tuneCommands() >= 20; }));
  GoTune(w);
  EXPECT_EQ(w.tuner.AutoTuneRun, 0);
  const int32_t state = w.tuner.TuneState;
  EXPECT_TRUE(state >= 404 && state <= 408) << state;
  // The link goes back to its polls; no further tune value is tried.
  const int tried = tuneCommands();
  const size_t seen = board.exchangeCount();
  ASSERT_TRUE(board.waitForExchanges(seen + 10, 60s));
  EXPECT_LE(tuneCommands(), tried + 1);
  EXPECT_EQ(w.tuner.TuneState, state);
  EXPECT_FALSE(root.exists("/opt/set/atu_ant1.txt"));
  EXPECT_EQ(board.board().state().tuneValue, w.tuner.TuneVal);
}

TEST_F(TuneSearchOnBoard, StepLimitRaisesTimeoutAndSwitchesProtectionOn) {
  w.tuner.AutoTuneMaxCicli = 4;  // 100 steps: over during the refinement
  GoTune(w);
  // The error follows the end of the search.
  ASSERT_TRUE(await([&] { return ExistError(w, kErrTuneTimeout) == 1; }));
  EXPECT_EQ(w.tuner.AutoTuneRun, 0);
  // "MP1;" and the full attenuator follow the end of the search.
  EXPECT_TRUE(await([&] {
    sim::BoardState s = board.board().state();
    return s.protectionMode && s.pad3dB && s.pad2dB;
  }));
  EXPECT_FALSE(root.exists("/opt/set/atu_ant1.txt"));
  // The best point found is what the tuner is left at.
  EXPECT_TRUE(awaitBoardTune(w.tuner.TuneVal));
  EXPECT_LT(swrOf(w.tuner.TuneVal), swrOf(0)) << "resends " << w.link.retryTotal;
}

TEST_F(TuneSearchOnBoard, NoDriveEndsWithLowPower) {
  board.board().setDrive(0.0);
  GoTune(w);
  ASSERT_TRUE(await([&] { return w.tuner.AutoTuneRun == 0; }));
  EXPECT_EQ(ExistError(w, kErrTuneLowPwr), 1);
  EXPECT_EQ(ExistError(w, kErrTuneMaxSwr), 0);
  EXPECT_FALSE(root.exists("/opt/set/atu_ant1.txt"));
  EXPECT_EQ(w.ui.MessageFlags & kMsgTuneWaitDrive, 0);
}

// The same board with the GPIO thread reading the simulated buttons and
// handing each press to the key dispatch.
class TuneFromThePanel : public TuneSearchOnBoard {
 protected:
  void SetUp() override {
    // Every press of these tests is short, however slowly a loaded machine
    // runs the GPIO thread.
    w.ui.TIME_LONG_PRESS = 1.0e6;
    w.services.keyEvent = DecodeTasto;
    TuneSearchOnBoard::SetUp();
    gpio = std::thread([this] { GPIO(w); });
  }
  void TearDown() override {
    w.proc.running = 0;
    if (gpio.joinable()) gpio.join();
    TuneSearchOnBoard::TearDown();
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

  std::thread gpio;
};

TEST_F(TuneFromThePanel, TuneKeyMatchesTheAntennaAndTheAtuKeyRecallsTheStoredTune) {
  ASSERT_GT(swrOf(0), 3.0);
  ASSERT_EQ(w.ui.currentScreen, kScreenMain);
  press(4);  // TUNE: the tuner menu
  ASSERT_EQ(w.ui.currentScreen, kScreenTunerMenu);
  press(3);  // TUNE: a complete search
  ASSERT_TRUE(await([&] { return w.tuner.AutoTuneRun != 0; }));
  ASSERT_TRUE(await([&] { return w.tuner.AutoTuneRun == 0; }));
  const uint32_t result = w.tuner.TuneVal;
  ASSERT_TRUE(awaitBoardTune(result));
  EXPECT_LT(swrOf(result), 1.5) << std::hex << result;
  EXPECT_EQ(root.read("/opt/set/atu_ant1.txt"), memoryLine(result));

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

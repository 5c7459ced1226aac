// Work mode 1 end to end in one process: the simulated transceiver streams
// over the data link, the amplifier follows it through the band rows of the
// bank, the drive power goes back as "TQ", and a tune from the amplifier
// keys the transceiver's carrier, which the board sees as its drive.
//
// The display loop's pass in work mode 1 is played by the test: take the
// record, the transceiver's frequency unless the amplifier transmits, its
// transmit state, then the frequency actions and the tune-start check.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "amplink/telemetry_state.h"
#include "core/works.h"
#include "links/rix_link.h"
#include "links/rix_params.h"
#include "platform/platform.h"
#include "station/banks.h"
#include "station/frequency_follow.h"
#include "support/linked_board.h"
#include "transceiver.h"
#include "tuner/tune_control.h"

namespace {

using testing_support::LinkedBoard;
using namespace std::chrono_literals;

constexpr double kSpeed = 20.0;

class RixFollow : public testing::Test {
 protected:
  RixFollow() : trx(kSpeed) {}
  void SetUp() override {
    Works& w = lb.w;
    lb.root.write("/opt/set/antenna_b1.txt",
                  "!Rix\n"
                  "40m 7000000 7300000 1 2 0 2 2.55\n"
                  "20m 14000000 14350000 0 1 1 0 0.0\n");
    w.op.NumBanco = 1;
    copyText(w.setup->SerPort, "/dev/ZARNSER");
    std::string error;
    ASSERT_TRUE(trx.start(&error)) << error;
    ASSERT_TRUE(trx.linkAt(lb.root.path("/dev/ZARNSER"), &error)) << error;
    sim::BoardSimulator* board = &lb.board;
    trx.onDrive([board](double watts) { board->board().setDrive(watts); });
    trx.setFrequency(3600000);  // outside every band of the bank
    LoadAllBankTable(w, 1);     // work mode 1; the test starts the link itself
    ASSERT_EQ(w.op.ModeWorkIdx, 1);
    ASSERT_EQ(w.setup->EnableRixLink, '1');
    lb.startLink();
    // The board's status is known before the station follows the radio, as
    // on the unit after the countdown.
    ASSERT_TRUE(LinkedBoard::waitFor([&] { return lb.board.commands().size() >= 4; }));
    serial = std::thread([&w] { Serial(w); });
  }
  void TearDown() override {
    running = false;
    if (display.joinable()) display.join();
    lb.w.setup->EnableRixLink = '0';
    if (serial.joinable()) serial.join();
    lb.stopLink();
    trx.stop();
  }
  // The display loop's work-mode-1 duties, 25 passes a second.
  void startDisplayPasses() {
    display = std::thread([this] {
      Works& w = lb.w;
      AutoTuneTxCounters counters;
      while (running) {
        int32_t p[kRixParams] = {};
        getParameters(p, w);
        if (!isTransmitting(w.meas)) w.op.Frequency = p[3];
        w.trx.rixTransmit = static_cast<uint8_t>(p[10]);
        FollowFrequency(w);
        AutoTuneOnTransmit(w, counters);
        sleepMs(40);
      }
    });
  }
  bool transceiverGot(const std::string& command) {
    return trx.waitForCommands(
        [&](const std::vector<std::string>& c) {
          return std::find(c.begin(), c.end(), command) != c.end();
        },
        30s);
  }

  LinkedBoard lb{kSpeed};
  sim::TransceiverSimulator trx;
  std::thread serial;
  std::thread display;
  std::atomic<bool> running{true};
};

TEST_F(RixFollow, TheAmplifierFollowsTheTransceiverThroughTheBands) {
  startDisplayPasses();
  trx.setFrequency(7074000);
  ASSERT_TRUE(LinkedBoard::waitFor([&] {
    sim::BoardState s = lb.board.board().state();
    return s.frequency == 7074000 && s.antenna == 2 && !s.bypass && s.pad3dB && !s.pad2dB;
  }));
  EXPECT_TRUE(lb.waitForCommand("FA00007074000;"));
  EXPECT_EQ(lb.w.op.bankLoaded, 0);
  // The 40 m row asks the transceiver for 2.5 W.
  EXPECT_TRUE(transceiverGot("TQ2500;"));
  EXPECT_EQ(lb.w.station.PowerCmdFlags & kPowerCmdSent, kPowerCmdSent);
  EXPECT_EQ(trx.state().driveMw, 2500);

  // VFO B on 20 m: the amplifier leaves the line, the tuner goes to bypass.
  trx.setVfoB(true);
  trx.setFrequency(14200000);
  ASSERT_TRUE(LinkedBoard::waitFor([&] {
    sim::BoardState s = lb.board.board().state();
    return s.frequency == 14200000 && s.antenna == 1 && s.bypass;
  }));
  EXPECT_EQ(lb.w.op.bankLoaded, 1);
  EXPECT_TRUE(lb.waitForCommand("AB1;"));
}

TEST_F(RixFollow, ATuneKeysTheTransceiversCarrierAndReleasesIt) {
  Works& w = lb.w;
  w.tuner.AutoTuneMode = 1;
  trx.setFrequency(7074000);
  startDisplayPasses();
  ASSERT_TRUE(LinkedBoard::waitFor([&] { return lb.board.board().state().frequency == 7074000; }));
  ASSERT_TRUE(transceiverGot("TQ2500;"));

  GoTune(w);  // the TUNE key
  ASSERT_EQ(w.tuner.AutoTuneRun, 1);
  ASSERT_TRUE(transceiverGot("TX2;"));
  EXPECT_TRUE(transceiverGot("TU120;"));
  // The carrier at the band's drive reaches the board, and the controller
  // reads it back as the transceiver transmitting.
  EXPECT_TRUE(LinkedBoard::waitFor([&] { return lb.board.board().state().driveWatts == 2.5; }));
  EXPECT_TRUE(LinkedBoard::waitFor([&] { return w.trx.rixTransmit == 1; }));

  GoTune(w);  // pressed again: the search ends and the transceiver goes back to receive
  EXPECT_TRUE(transceiverGot("RX;"));
  EXPECT_TRUE(LinkedBoard::waitFor([&] { return lb.board.board().state().driveWatts == 0.0; }));
  EXPECT_FALSE(trx.state().transmit);
  // The link marks the tune ended just after it sent "RX;", and the display
  // passes clear the mark again a little later: await the search's end
  // rather than the passing mark.
  EXPECT_TRUE(LinkedBoard::waitFor([&] { return w.tuner.AutoTuneRun == 0; }));
}

}  // namespace

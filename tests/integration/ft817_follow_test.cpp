// Work mode 2: the amplifier follows the FT-817's dial through the rows of
// its band table on the simulated board, as in work mode 1 it follows the
// transceiver data link. The work-mode switch starts and stops the link.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/threads.h"
#include "band_station.h"
#include "core/defaults.h"
#include "ft817_radio.h"
#include "platform/platform.h"
#include "station/banks.h"
#include "station/calibration.h"
#include "station/filter_table.h"
#include "station/frequency_follow.h"
#include "support/linked_board.h"
#include "tuner/tune_value.h"

namespace {

using testing_support::LinkedBoard;
using testing_support::PrepareThreeBandStation;

TEST(Ft817Follow, TheDialMovesTheAmplifierThroughItsBandRows) {
  LinkedBoard lb;
  Works& w = lb.w;
  copyText(w.setup->CatSerialPort, kDefaultCatSerialPort);
  sim::Ft817Simulator radio(7074000);
  ASSERT_TRUE(radio.start());
  ASSERT_TRUE(radio.linkAt(lb.root.path("/dev/ZARN817")));
  PrepareThreeBandStation(lb, "!817");

  // The bank's work mode 2 starts the FT-817 link.
  w.services.StartThreadCATserial = StartThreadCATserial;
  w.setup->EnableCatSerial = '0';
  LoadAllBankTable(w, 1);
  EXPECT_EQ(w.op.ModeWorkIdx, 2);
  EXPECT_EQ(static_cast<char>(w.setup->EnableCatSerial), '1');
  EXPECT_EQ(static_cast<char>(w.setup->EnableRixLink), '0');
  ASSERT_TRUE(ThreadCreated(kThrCatSer));
  lb.startLink();
  // The link's first exchanges (the board's status among them) are over
  // before the station follows the dial, as on the unit, where the display
  // loop starts after the countdown: the amplifier's bypass is then known
  // when the band row is applied.
  ASSERT_TRUE(LinkedBoard::waitFor([&] { return lb.board.commands().size() >= 4; }));

  // The display loop's part in work mode 2 (it runs beside the links in the
  // controller): the operating frequency is the FT-817's, and the station
  // follows it.
  std::atomic<bool> done{false};
  std::thread display([&] {
    while (!done) {
      if (w.op.ModeWorkIdx == 2 && w.trx.CatFrequency != 0)
        w.op.Frequency = w.trx.CatFrequency.load();
      FollowFrequency(w);
      sleepMs(20);
    }
  });

  auto boardAt = [&](uint32_t hz, int antenna, bool bypass, uint32_t tune) {
    return LinkedBoard::waitFor([&] {
      sim::BoardState s = lb.board.board().state();
      return s.frequency == hz && s.antenna == antenna && s.bypass == bypass &&
             s.relayByte == w.thresh.relayByte && s.relayByte != 0 &&
             s.thresholds[0] == w.thresh.TuneThreshold[0] && s.tuneValue == tune;
    });
  };
  // 40 m: antenna 2, the tune memory near 7.074 MHz, the 40 m limits.
  EXPECT_TRUE(boardAt(7074000, 2, false, MakeTuneValue(44, 33, kTuneModeLC)));
  EXPECT_EQ(w.thresh.TuneThreshold[0], 141);
  const uint8_t relays40 = w.thresh.relayByte;
  // 20 m: the amplifier off the line, the tuner bypassed, another filter.
  radio.setFrequency(14200000);
  EXPECT_TRUE(boardAt(14200000, 1, true, kTuneBypassBit));
  EXPECT_NE(w.thresh.relayByte, relays40);
  EXPECT_EQ(w.thresh.TuneThreshold[0], 178);
  // 15 m: antenna 3 with no tune memory, so the default tune.
  radio.setFrequency(21200000);
  EXPECT_TRUE(boardAt(21200000, 3, false, kTuneClBit));
  EXPECT_EQ(w.op.bankLoaded, 2);

  // Work mode 1: the FT-817 link stops and lets its port go.
  w.op.ModeWorkIdx = 1;
  SetModeWorkIDX(w);
  EXPECT_EQ(static_cast<char>(w.setup->EnableCatSerial), '0');
  EXPECT_TRUE(JoinThread(kThrCatSer));
  EXPECT_EQ(w.trx.catSerFD, 0);

  done = true;
  display.join();
  lb.stopLink();
}

}  // namespace

// A change of frequency applies the band row of the current bank on the
// simulated board: antenna, amplifier and attenuator, tuner, receive filter,
// thresholds, the nearest tune memory and the drive power asked of the
// transceiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "station/banks.h"
#include "station/calibration.h"
#include "station/filter_table.h"
#include "station/frequency_follow.h"
#include "band_station.h"
#include "support/linked_board.h"
#include "tuner/tune_value.h"

namespace {

using testing_support::LinkedBoard;
using testing_support::PrepareThreeBandStation;
using Thresholds = std::array<int, 4>;

Thresholds boardThresholds(LinkedBoard& lb) { return lb.board.board().state().thresholds; }
Thresholds wanted(Works& w) {
  return {w.thresh.TuneThreshold[0], w.thresh.TuneThreshold[1], w.thresh.TuneThreshold[2],
          w.thresh.TuneThreshold[3]};
}

TEST(BandFollow, FrequencyChangeAppliesTheBandRow) {
  LinkedBoard lb;
  Works& w = lb.w;
  PrepareThreeBandStation(lb, "!Rix");
  ASSERT_EQ(w.cal.calRows, 4);
  LoadAllBankTable(w, 1);
  lb.startLink();
  ASSERT_TRUE(
      LinkedBoard::waitFor([&] { return w.op.ampBypass == 0 || w.board.boardPowerClass != 255; }));

  w.op.Frequency = 7074000;
  ASSERT_TRUE(FollowFrequency(w));
  EXPECT_FALSE(FollowFrequency(w));  // nothing changed since
  EXPECT_EQ(w.op.bankLoaded, 0);
  EXPECT_EQ(w.station.PowerCmdWatts, 2500);
  ASSERT_TRUE(LinkedBoard::waitFor([&] {
    sim::BoardState s = lb.board.board().state();
    return s.frequency == 7074000 && s.antenna == 2 && !s.bypass && s.pad3dB && !s.pad2dB &&
           s.relayByte == w.thresh.relayByte && s.relayByte != 0 &&
           s.tuneValue == MakeTuneValue(44, 33, kTuneModeLC);
  })) <<
      [&] {
        sim::BoardState s = lb.board.board().state();
        std::string all;
        std::vector<std::string> cmds = lb.board.commands();
        for (size_t i = cmds.size() > 12 ? cmds.size() - 12 : 0; i < cmds.size(); ++i)
          all += cmds[i] + " ";
        return "freq " + std::to_string(s.frequency) + " ant " + std::to_string(s.antenna) +
               " bypass " + std::to_string(s.bypass) + " pads " + std::to_string(s.pad3dB) +
               std::to_string(s.pad2dB) + " relays " + std::to_string(s.relayByte) + "/" +
               std::to_string(w.thresh.relayByte) + " cmds " + all;
      }();
  EXPECT_TRUE(lb.waitForCommand("SA2;"));
  EXPECT_TRUE(lb.waitForCommand("AT10;"));  // attenuator level 2
  EXPECT_TRUE(lb.waitForCommand(strprintf("MT1%08X;", MakeTuneValue(44, 33, kTuneModeLC))));
  // The 40 m segment's limits in counts: sqrt(5 W / kPwrIn), sqrt(1200 W /
  // kFwd), sqrt(150 W / kRefl), 10 A x 4096 / 14.05.
  EXPECT_EQ(wanted(w), (Thresholds{141, 1095, 612, 2915}));
  EXPECT_TRUE(LinkedBoard::waitFor([&] { return boardThresholds(lb) == wanted(w); }));
  uint8_t relays40 = w.thresh.relayByte;

  // 20 m: amplifier off the line, tuner in bypass, another filter.
  const size_t traceFrom = lb.root.platform().traceText().size();
  w.op.Frequency = 14200000;
  ASSERT_TRUE(FollowFrequency(w));
  EXPECT_EQ(w.op.bankLoaded, 1);
  EXPECT_EQ(w.station.PowerCmdWatts, 2500);  // 0.0 W asks for nothing new
  ASSERT_TRUE(LinkedBoard::waitFor([&] {
    sim::BoardState s = lb.board.board().state();
    return s.frequency == 14200000 && s.antenna == 1 && s.bypass &&
           (s.tuneValue & kTuneModeMask) == kTuneBypassBit && s.relayByte == w.thresh.relayByte;
  }));
  EXPECT_NE(w.thresh.relayByte, relays40);
  EXPECT_TRUE(lb.waitForCommand("AB1;"));
  EXPECT_EQ(wanted(w), (Thresholds{178, 894, 474, 3498}));
  EXPECT_TRUE(LinkedBoard::waitFor([&] { return boardThresholds(lb) == wanted(w); }));
  ASSERT_TRUE(LinkedBoard::waitFor([&] { return w.op.ampBypass == 1; }));

  // 15 m: the amplifier back on the line, antenna 3 with no tune memory, so
  // the default tune.
  const size_t before = lb.board.commands().size();
  auto sentSince = [&](const std::string& command) {
    return LinkedBoard::waitFor([&] {
      std::vector<std::string> c = lb.board.commands();
      return std::find(c.begin() + static_cast<long>(before), c.end(), command) != c.end();
    });
  };
  w.op.Frequency = 21200000;
  ASSERT_TRUE(FollowFrequency(w));
  EXPECT_EQ(w.op.bankLoaded, 2);
  EXPECT_EQ(w.station.PowerCmdWatts, 1000);
  EXPECT_EQ(w.station.PowerCmdFlags & kPowerCmdPending, kPowerCmdPending);
  EXPECT_EQ(w.thresh.relayByte, 0x04);
  ASSERT_TRUE(LinkedBoard::waitFor([&] {
    sim::BoardState s = lb.board.board().state();
    return s.frequency == 21200000 && s.antenna == 3 && !s.bypass && !s.pad3dB && !s.pad2dB &&
           s.tuneValue == kTuneClBit && s.relayByte == 0x04 && s.thresholds == wanted(w);
  }));
  EXPECT_TRUE(sentSince("SA3;"));
  EXPECT_TRUE(sentSince("AB0;"));
  EXPECT_TRUE(sentSince("AT00;"));
  EXPECT_TRUE(sentSince(strprintf("MT1%08X;", kTuneClBit)));
  EXPECT_NE(boardThresholds(lb), (Thresholds{178, 894, 474, 3498}));
  // The board's status agreed with each bypass command since.
  EXPECT_EQ(lb.root.platform().traceText().find("AMPL ERRORE", traceFrom), std::string::npos);

  // Outside every band: no row, nothing applied but the frequency.
  w.op.Frequency = 14350001;
  ASSERT_TRUE(FollowFrequency(w));
  EXPECT_EQ(w.op.bankLoaded, 100);

  // While transmitting the band does not follow.
  w.meas.stFlags2 = kSt2Transmit;
  w.op.Frequency = 7100000;
  EXPECT_FALSE(FollowFrequency(w));
}

}  // namespace

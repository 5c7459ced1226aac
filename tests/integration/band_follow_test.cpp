// A change of frequency applies the band row of the current bank on the
// simulated board: antenna, amplifier and attenuator, tuner, receive filter,
// thresholds, the nearest tune memory and the drive power asked of the
// transceiver.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "station/banks.h"
#include "station/filter_table.h"
#include "station/frequency_follow.h"
#include "support/linked_board.h"
#include "tuner/tune_value.h"

namespace {

using testing_support::LinkedBoard;

TEST(BandFollow, FrequencyChangeAppliesTheBandRow) {
  LinkedBoard lb;
  Works& w = lb.w;
  lb.root.write("/opt/set/antenna_b1.txt",
                "!Rix\n"
                "40m 7000000 7300000 1 2 0 2 2.55\n"
                "20m 14000000 14350000 0 1 1 0 0.0\n");
  lb.root.write("/opt/set/filter.txt", "1800000 7500000 1\n13000000 15000000 1\n");
  // The tune memory of antenna 2 in bank 1 holds a tune near 7.074 MHz.
  lb.root.write("/opt/set/atu_ant2_b1.txt", "2116 7080000 1 2 33 44\n");
  w.NumBanco = 1;
  LoadTabFiltri(w);
  LoadAllBankTable(w, 1);
  lb.startLink();
  ASSERT_TRUE(LinkedBoard::waitFor([&] { return w.ampBypass == 0 || w.boardPowerClass != 255; }));

  w.Frequency = 7074000;
  ASSERT_TRUE(FollowFrequency(w));
  EXPECT_FALSE(FollowFrequency(w));  // nothing changed since
  EXPECT_EQ(w.bankLoaded, 0);
  EXPECT_EQ(w.PowerCmdWatts, 2500);
  ASSERT_TRUE(LinkedBoard::waitFor([&] {
    sim::BoardState s = lb.board.board().state();
    return s.frequency == 7074000 && s.antenna == 2 && !s.bypass && s.pad3dB && !s.pad2dB &&
           s.relayByte == w.relayByte && s.relayByte != 0 &&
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
               std::to_string(w.relayByte) + " cmds " + all;
      }();
  EXPECT_TRUE(lb.waitForCommand("SA2;"));
  EXPECT_TRUE(lb.waitForCommand("AT10;"));  // attenuator level 2
  EXPECT_TRUE(lb.waitForCommand(strprintf("MT1%08X;", MakeTuneValue(44, 33, kTuneModeLC))));
  uint8_t relays40 = w.relayByte;

  // 20 m: amplifier off the line, tuner in bypass, another filter.
  w.Frequency = 14200000;
  ASSERT_TRUE(FollowFrequency(w));
  EXPECT_EQ(w.bankLoaded, 1);
  EXPECT_EQ(w.PowerCmdWatts, 2500);  // 0.0 W asks for nothing new
  ASSERT_TRUE(LinkedBoard::waitFor([&] {
    sim::BoardState s = lb.board.board().state();
    return s.frequency == 14200000 && s.antenna == 1 && s.bypass &&
           (s.tuneValue & kTuneModeMask) == kTuneBypassBit && s.relayByte == w.relayByte;
  }));
  EXPECT_NE(w.relayByte, relays40);
  EXPECT_TRUE(lb.waitForCommand("AB1;"));

  // Outside every band: no row, nothing applied but the frequency.
  w.Frequency = 14350001;
  ASSERT_TRUE(FollowFrequency(w));
  EXPECT_EQ(w.bankLoaded, 100);

  // While transmitting the band does not follow.
  w.stFlags2 = 1;
  w.Frequency = 7100000;
  EXPECT_FALSE(FollowFrequency(w));
}

}  // namespace

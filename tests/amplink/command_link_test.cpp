/*
 * Tests the command ring and the link's command choice. The ring must keep order, wrap and refuse
 * when full. NextCmdPriority must pick the next state, and the resend rule must allow three
 * resends, then give up with an error. The tests also cover the start-up queue and the thresholds
 * derived from calibration segments. Each test starts from a FreshWorks record with ErrInhibit set
 * to 0.
 */
#include "amplink/command_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/works.h"
#include "protection/errors.h"
#include "station/calibration_state.h"
#include "station/thresholds.h"
#include "support/fresh_works.h"

namespace {

class CommandLink : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  void SetUp() override { w.errors.ErrInhibit = 0; }
};

TEST_F(CommandLink, RingKeepsOrderWrapsAndRefusesWhenFull) {
  // Start near the end so that the indexes wrap.
  w.link.PNTIn_CMDLinear = 25;
  w.link.PNTOut_CMDLinear = 25;
  // From index 25, all 29 pushes succeed and wrap past the end. The 30th is refused and logged, so
  // the ring holds at most 29 states.
  for (int i = 0; i < 29; ++i) EXPECT_TRUE(IncPNTIn_CMDLinear(100 + i, w)) << i;
  EXPECT_FALSE(IncPNTIn_CMDLinear(999, w));
  EXPECT_EQ(CmdRingCount(w), 29);
  auto logs = root.platform().logLines();
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
    return l.find("ring full, link state 999 dropped") != std::string::npos;
  }));
  int32_t s = 0;
  // Popping one state frees a slot, so 129 fits. The next 29 pops then return 101 to 129 in push
  // order.
  ASSERT_TRUE(PopCmdLinear(w, s));
  EXPECT_EQ(s, 100);
  EXPECT_TRUE(IncPNTIn_CMDLinear(129, w));
  for (int i = 1; i < 30; ++i) {
    ASSERT_TRUE(PopCmdLinear(w, s));
    EXPECT_EQ(s, 100 + i);
  }
  EXPECT_FALSE(PopCmdLinear(w, s));
  // Once the ring is drained, the in and out indexes meet.
  EXPECT_EQ(w.link.PNTIn_CMDLinear, w.link.PNTOut_CMDLinear);
}

TEST_F(CommandLink, NextCmdPriority) {
  // pending and phase are cmdPending and ErrResetPhase before the call, and queued is what the
  // ring holds. next, pendingAfter, phaseAfter and left are the chosen state, the flags after the
  // call and the ring count afterwards.
  struct Case {
    uint8_t pending;
    std::vector<int> queued;
    int32_t phase;
    int next;
    uint8_t pendingAfter;
    int32_t phaseAfter;
    int left;
  } cases[] = {
      // queued states wait for the status cycle
      {0, {kLinkClearProt, kLinkProtOff}, kErrResetIdle, kLinkStatus, 0, kErrResetIdle, 2},
      // a burst goes out back to back
      {1, {kLinkClearProt, kLinkProtOff}, kErrResetQueued, kLinkClearProt, 1, kErrResetQueued, 1},
      {1, {}, kErrResetIdle, kLinkStatus, 0, kErrResetIdle, 0},
      // the drained reset queue moves the reset on
      {1, {}, kErrResetQueued, kLinkStatus, 0, kErrResetDrained, 0},
      {0, {}, kErrResetQueued, kLinkStatus, 0, kErrResetQueued, 0},
  };
  for (const Case& c : cases) {
    int32_t s;
    // Empties the ring so that each case starts from its own queue only.
    while (PopCmdLinear(w, s)) {
    }
    for (int q : c.queued) IncPNTIn_CMDLinear(q, w);
    w.link.cmdPending = c.pending;
    w.link.ErrResetPhase = c.phase;
    // Set to 2 so that every case checks that NextCmdPriority clears it.
    w.link.retryCount = 2;
    NextCmdPriority(w, kLinkStatus);
    EXPECT_EQ(w.link.linearProcessStatus, c.next);
    EXPECT_EQ(w.link.cmdPending, c.pendingAfter);
    EXPECT_EQ(w.link.ErrResetPhase, c.phaseAfter);
    EXPECT_EQ(CmdRingCount(w), c.left);
    EXPECT_EQ(w.link.retryCount, 0);
  }
}

TEST_F(CommandLink, ThreeResendsThenGiveUp) {
  // Records the letters F and M and the state, so that resends repeat kLinkFreqMeasured and the
  // error text is built from "FM".
  LastCmdSent(w, 'F', 'M', kLinkFreqMeasured);
  for (int i = 1; i <= 3; ++i) {
    GestRetrayCMD(w);
    EXPECT_EQ(w.link.linearProcessStatus, kLinkFreqMeasured);
    EXPECT_EQ(w.link.retryCount, i);
  }
  EXPECT_EQ(ExistError(w, kErrComm), 0);
  // The fourth call gives up. The state returns to kLinkStatus, retryCount goes back to 0,
  // retryTotal reaches 4 and kErrComm is raised with errLinkTimer at 2000.
  GestRetrayCMD(w);
  EXPECT_EQ(w.link.linearProcessStatus, kLinkStatus);
  EXPECT_EQ(w.link.retryCount, 0);
  EXPECT_EQ(w.link.retryTotal, 4);
  EXPECT_EQ(w.link.retryFailures, 1);
  EXPECT_EQ(w.errors.errLinkText.get(), "Err FM");
  EXPECT_EQ(ExistError(w, kErrComm), 1);
  EXPECT_EQ(w.errors.errLinkTimer, 2000);

  // While the timer runs the error is not raised again.
  DeleteErrore(w, kErrComm);
  // With the error deleted but the timer still running, four more calls give up a second time
  // (retryFailures 2) without listing kErrComm again.
  for (int i = 0; i < 4; ++i) GestRetrayCMD(w);
  EXPECT_EQ(w.link.retryFailures, 2);
  EXPECT_EQ(ExistError(w, kErrComm), 0);
}

TEST_F(CommandLink, StartUpQueue) {
  InitMicroCmd(w);
  std::vector<int32_t> expected = {0, 36, 37, 38, 43, 17, 22, 23, 21,
                                   7, 12, 11, 24, 33, 34, 13, 32, 42};
  EXPECT_EQ(CmdRingSnapshot(w), expected);
  EXPECT_EQ(w.thermal.FanSpeed, 100);
  EXPECT_EQ(w.thermal.FanSpeedPrev, 100);
  EXPECT_EQ(w.thresh.TSrow, kTSrowDefaults);
}

TEST_F(CommandLink, ThresholdsFollowTheCalibrationSegment) {
  // Empty table: the defaults, sent once.
  w.thresh.TSrow = -1;
  w.thresh.TuneThreshold[0] = 1;
  SearchCambioSoglie_TS(w);
  EXPECT_EQ(CmdRingSnapshot(w), std::vector<int32_t>{kLinkThresholds});
  EXPECT_EQ(w.thresh.TuneThreshold[0], 4095);
  EXPECT_EQ(w.thresh.TuneThreshold[1], 4095);
  EXPECT_EQ(w.thresh.TuneThreshold[2], 1500);
  EXPECT_EQ(w.thresh.TuneThreshold[3], 3700);
  SearchCambioSoglie_TS(w);
  EXPECT_EQ(CmdRingCount(w), 1);
  EXPECT_EQ(w.thresh.TSrow, kTSrowDefaults);

  CalRow a, b, c;
  a.freqLow = 1800000;
  a.kPwrIn = 2.5e-4f;  // 5 W: sqrt(20000) = 141.4
  a.thrPwrIn = 5;
  a.thrCurrent = 10;  // 10 A: 2915.3 counts
  a.kFwd = 0.001f;    // 1200 W: 1095.4
  a.thrFwd = 1200;
  a.kRefl = 4e-4f;  // 150 W: 612.4
  a.thrRefl = 150;
  b = a;
  b.freqLow = 3500000;
  b.thrCurrent = 30;  // beyond 4095 counts: capped
  b.kRefl = 0;        // an infinite ratio: capped
  c.freqLow = 7000000;
  w.cal.calTab = {a, b, c};
  w.cal.calRows = 3;

  // thr holds the four thresholds in the order input power, forward, reflected, current. For
  // example, 1900000 lies at or above a.freqLow and below b.freqLow, so it uses row 0: {141, 1095,
  // 612, 2915}. 3600000 uses row 1, whose reflected and current values are capped at 4095.
  struct Case {
    int32_t freq;
    bool sent;
    int32_t row;
    int32_t thr[4];
  } cases[] = {
      {1900000, true, 0, {141, 1095, 612, 2915}},
      {1950000, false, 0, {141, 1095, 612, 2915}},  // same segment: nothing new
      {3600000, true, 1, {141, 1095, 4095, 4095}},
      {7100000, false, 1, {141, 1095, 4095, 4095}},  // outside every segment
      {0, false, 1, {141, 1095, 4095, 4095}},
      {1800000, true, 0, {141, 1095, 612, 2915}},
  };
  for (const Case& k : cases) {
    int before = CmdRingCount(w);
    w.op.Frequency = k.freq;
    SearchCambioSoglie_TS(w);
    // A threshold command is queued only when the frequency selects a different row than TSrow.
    // Frequencies that match no segment keep the last row and send nothing.
    EXPECT_EQ(CmdRingCount(w) - before, k.sent ? 1 : 0) << k.freq;
    EXPECT_EQ(w.thresh.TSrow, k.row) << k.freq;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(w.thresh.TuneThreshold[i], k.thr[i]) << k.freq << " " << i;
  }
}

}  // namespace

// The tuner keys, the start of a search, the tune on transmit, the request
// for the stored tune and the tune commands of the amplifier link.
#include "tuner/tune_control.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "amplink/command_link.h"
#include "amplink/linear.h"
#include "core/works.h"
#include "protection/errors.h"
#include "support/fresh_works.h"
#include "tuner/auto_tune.h"
#include "tuner/tune_memory.h"
#include "tuner/tune_value.h"

namespace {

using Ring = std::vector<int32_t>;

// Each test gets a fresh record `w` and a test root from FreshWorks. SetUp clears the error
// inhibit, turns automatic tuning on and selects interface 0 at 7074000 Hz, the frequency the
// auto-tune tests file under slot 2115.
class TuneControl : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  TuneControl() : FreshWorks(1e6) {}
  void SetUp() override {
    w.errors.ErrInhibit = 0;
    w.tuner.AutoTuneMode = 1;
    w.op.ModeWorkIdx = 0;
    w.op.Frequency = 7074000;
  }
  // Takes the snapshot before popping, so the caller gets what was queued and the next case starts
  // with an empty ring.
  Ring drain() {
    Ring r = CmdRingSnapshot(w);
    int32_t s;
    while (PopCmdLinear(w, s)) {
    }
    return r;
  }
};

// The exact order of commands a started search queues: protection on, the tune attenuator,
// thresholds, clear protection, then protection off. The start test checks that a coax RX/TX flag
// adds the input antenna command right after protection on.
const Ring kStartBurst = {kLinkProtOn, kLinkAttenuatorTune, kLinkThresholds, kLinkClearProt,
                          kLinkProtOff};

// Each row gives the inputs of one press and what it must leave behind. For example, "start with
// RIX" enters with kRixTuneCarrierSent on interface 1 and must leave only kRixTuneRequested. "in
// bypass" refuses to start but sets kRixTuneEnded.
TEST_F(TuneControl, TuneKey) {
  struct Case {
    const char* what;
    int8_t tunerEnabled;
    uint8_t autoTuneMode, bypass, rixFlags;
    int32_t interface;
    bool starts;
    uint8_t rixFlagsAfter;
    int32_t messageFlags;
  } cases[] = {
      {"start", 0, 1, 0, 0, 0, true, 0, 0},
      {"start with RIX", 0, 1, 0, kRixTuneCarrierSent, 1, true, kRixTuneRequested, 0},
      {"no tuner", -128, 1, 0, 0, 0, false, 0, 0},
      {"in bypass", 0, 1, 1, 0, 0, false, kRixTuneEnded, 0},
      {"automatic tuning off", 0, 0, 0, 0, 0, false, 0, kMsgTuneNotEnabled},
      {"previous tune not cleared", 0, 1, 0, kRixTuneEnded, 0, false, kRixTuneEnded,
       kMsgTuneNotEnabled},
  };
  // The cases share the fixture's record, so each one resets every field it later checks, run flag
  // and cmdPending included.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.tuner.TUNEenabled = c.tunerEnabled;
    w.tuner.AutoTuneMode = c.autoTuneMode;
    w.op.TuneBypass = c.bypass;
    w.tuner.TuneRixFlags = c.rixFlags;
    w.op.ModeWorkIdx = c.interface;
    w.ui.MessageFlags = 0;
    w.tuner.AutoTuneRun = 0;
    w.link.cmdPending = 0;
    GoTune(w);
    EXPECT_EQ(w.tuner.AutoTuneRun, c.starts ? 1 : 0);
    EXPECT_EQ(w.link.cmdPending, c.starts ? 1 : 0);
    // A started search leaves exactly the start burst in the ring. A refused press leaves it
    // empty.
    EXPECT_EQ(drain(), c.starts ? kStartBurst : Ring{});
    EXPECT_EQ(w.tuner.TuneRixFlags, c.rixFlagsAfter);
    EXPECT_EQ(w.ui.MessageFlags, c.messageFlags);
  }
}

// TuneFine alone picks the complete or the fine state. The threshold is raised to 4095 and the
// search runs in every case.
TEST_F(TuneControl, StartChoosesTheSearchAndPreparesTheBoard) {
  struct Case {
    int32_t fine;
    uint8_t stFlags1;
    int32_t state;
    Ring ring;
  } cases[] = {
      {0, 0, kTuneStateComplete, kStartBurst},
      {1, 0, kTuneStateFine, kStartBurst},
      {0,
       kSt1CoaxRxTx,
       kTuneStateComplete,
       {kLinkProtOn, kLinkInputAntenna, kLinkAttenuatorTune, kLinkThresholds, kLinkClearProt,
        kLinkProtOff}},
  };
  for (const Case& c : cases) {
    w.tuner.TuneFine = c.fine;
    w.meas.stFlags1 = c.stFlags1;
    w.op.AntennaIn = 2;
    w.thresh.TuneThreshold[0] = 100;
    w.tuner.AutoTuneRun = 0;
    StartAutotune(w);
    EXPECT_EQ(w.tuner.TuneState, c.state);
    EXPECT_EQ(drain(), c.ring);
    // Only with the coax flag does the start move the input antenna, from 2 to 0.
    EXPECT_EQ(w.op.AntennaIn, c.stFlags1 ? 0 : 2);
    EXPECT_EQ(w.thresh.TuneThreshold[0], 4095);
    EXPECT_EQ(w.tuner.AutoTuneRun, 1);
  }
}

// The first GoTune starts a search and the second, made while it runs, aborts it. The ring and
// cmdPending are cleared first, so the replies below step the search as the link would.
TEST_F(TuneControl, TuneKeyDuringASearchAbortsWithoutStoring) {
  GoTune(w);
  drain();
  w.link.cmdPending = 0;
  // A few grid steps at a good SWR: worth storing, were it not aborted.
  w.meas.rawPwrIn = 300;
  w.meas.SWR = 1.3f;
  w.meas.PwrFwd = 5.0f;
  // AutoTuneRun is set back to 1 before each reply, as the search harness does. Twelve replies
  // bring the grid to state 405, which the assertion pins.
  for (int i = 0; i < 12; ++i) {
    w.tuner.AutoTuneRun = 1;
    TuneTask(w);
  }
  ASSERT_EQ(w.tuner.TuneState, 405);
  const uint32_t probed = w.tuner.TuneVal;
  GoTune(w);
  EXPECT_EQ(w.tuner.AutoTuneRun, 0);
  EXPECT_FALSE(root.exists("/opt/set/atu_ant1.txt"));
  EXPECT_EQ(w.tuner.TuneVal, probed);  // the best is applied only when the search ends itself
  EXPECT_EQ(w.errors.ErrCount, 0);
  EXPECT_NE(root.platform().traceText().find("esc tune TUNEMENU\n"), std::string::npos);
  // Later replies do not step it on.
  TuneTask(w);
  EXPECT_EQ(w.tuner.TuneVal, probed);
  EXPECT_EQ(w.tuner.TuneState, 405);
}

// Both elements range over 0..511. A key pressed at the end of its range sends nothing and leaves
// the value alone. Otherwise it sends one TuneVal command with the element moved by one, e.g.
// capacitor 510 up gives 511.
TEST_F(TuneControl, ManualKeysStopAtTheEndsOfTheirRange) {
  struct Case {
    bool inductor;
    int32_t start;
    int direction;
    int32_t after;  // -1: nothing sent
  } cases[] = {
      {true, 0, -1, -1},  {true, 511, 1, -1},  {true, 0, 1, 1},      {true, 511, -1, 510},
      {false, 0, -1, -1}, {false, 511, 1, -1}, {false, 510, 1, 511}, {false, 1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inductor << " " << c.start << " " << c.direction);
    // The element not under test is held at C 7 or L 9, so the expected value differs only in the
    // moved element.
    uint32_t c0 = c.inductor ? 7 : static_cast<uint32_t>(c.start);
    uint32_t l0 = c.inductor ? static_cast<uint32_t>(c.start) : 9;
    w.tuner.TuneVal = MakeTuneValue(c0, l0, kTuneModeLC);
    // Brings the separate C and L fields in line with the tune value just set before the key acts.
    ReadTnePar(w);
    if (c.inductor)
      TuneInductorKey(w, c.direction);
    else
      TuneCapacitorKey(w, c.direction);
    if (c.after < 0) {
      EXPECT_EQ(drain(), Ring{});
      EXPECT_EQ(w.tuner.TuneVal, MakeTuneValue(c0, l0, kTuneModeLC));
      continue;
    }
    EXPECT_EQ(drain(), Ring{kLinkTuneVal});
    uint32_t c1 = c.inductor ? c0 : static_cast<uint32_t>(c.after);
    uint32_t l1 = c.inductor ? static_cast<uint32_t>(c.after) : l0;
    EXPECT_EQ(w.tuner.TuneVal, MakeTuneValue(c1, l1, kTuneModeLC));
    EXPECT_EQ(w.tuner.TuneC, c1);
    EXPECT_EQ(w.tuner.TuneL, static_cast<int32_t>(l1));
    // The tune value lock is released after the command is sent.
    EXPECT_EQ(w.tuner.SemaforoTuneval, 0);
  }
}

// The mode steps 1, 2, 3 and back to 1. Any other mode, such as 0 or 7, goes to 1. Each press
// writes the new mode into the tune value and queues one TuneVal command.
TEST_F(TuneControl, ModeKeyCyclesAndWaitsForTheSearch) {
  struct Case {
    uint8_t from, to;
  } cases[] = {{1, 2}, {2, 3}, {3, 1}, {0, 1}, {7, 1}};
  for (const Case& c : cases) {
    w.tuner.TuneMode = c.from;
    TuneModeKey(w);
    EXPECT_EQ(w.tuner.TuneMode, c.to) << int(c.from);
    EXPECT_EQ(DecodeModoFromTuneval(w.tuner.TuneVal), c.to);
    EXPECT_EQ(drain(), Ring{kLinkTuneVal});
  }
  w.tuner.AutoTuneRun = 1;
  TuneModeKey(w);
  // During a search the key does nothing. The mode stays at 1, the value the last case left.
  EXPECT_EQ(w.tuner.TuneMode, 1);
  EXPECT_EQ(drain(), Ring{});
}

// Each row gives flags, counters and the delay before and after one call. Worked cases: "waits for
// the delay" takes TxTestDelay from 2 to 1 without starting. "ended: counts" takes count from 4 to
// 5 and sets mark to 4. "carrier asked: counts" goes from 30 to 31, which the next test shows is
// where the wait gives up.
TEST_F(TuneControl, TuneOnTransmitWithTheRixTransceiver) {
  constexpr uint8_t kAuto = kRixTuneAutoStarted, kEnded = kRixTuneEnded, kPanel = kRixTuneRequested,
                    kAskCarrier = kRixTuneAskCarrier, kSent = kRixTuneCarrierSent;
  struct Case {
    const char* what;
    uint8_t transmit, flags, txTestFlags;
    int32_t txTestDelay, count, mark;
    int ringBefore;
    bool starts;
    uint8_t flagsAfter;
    int32_t countAfter, markAfter, delayAfter;
  } cases[] = {
      {"starts on transmit", 1, 0, 0, 0, 5, 3, 0, true, kAuto, 0, 0, 0},
      {"waits for the delay", 1, 0, 0, 2, 5, 3, 0, false, 0, 5, 3, 1},
      {"waits for the carrier test", 1, 0, kTxTestPending, 0, 5, 3, 0, false, 0, 5, 3, 0},
      {"ended: counts", 0, kEnded | kAuto, 0, 0, 4, 0, 0, false, kEnded | kAuto, 5, 4, 0},
      {"ended: clears in receive", 0, kEnded | kPanel | kAuto, 0, 0, 15, 4, 0, false, 0, 0, 0, 0},
      {"ended: clears in transmit", 1, kEnded | kPanel | kAuto, 0, 0, 15, 4, 0, false, 0, 15, 4, 0},
      {"panel tune asks for the carrier", 0, kPanel, 0, 0, 5, 3, 0, false, kPanel | kAskCarrier, 0,
       0, 0},
      {"panel tune waits for an empty queue", 0, kPanel, 0, 0, 5, 3, 1, false, kPanel, 5, 3, 0},
      {"carrier asked: counts", 0, kPanel | kSent, 0, 0, 30, 3, 0, false, kPanel | kSent, 31, 3, 0},
      {"panel tune in transmit", 1, kPanel, 0, 0, 5, 3, 0, false, kPanel, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A record of its own per case, so no ring entry or run flag carries over from the previous
    // row.
    auto fresh = testing_support::freshRecord();
    Works& x = *fresh;
    x.tuner.AutoTuneMode = 1;
    x.op.ModeWorkIdx = kInterfaceRix;
    x.trx.rixTransmit = c.transmit;
    x.tuner.TuneRixFlags = c.flags;
    x.trx.TxTestFlags = c.txTestFlags;
    x.trx.TxTestDelay = c.txTestDelay;
    // Status commands queued here make the ring non-empty, and with them the panel tune does not
    // ask for the carrier.
    for (int i = 0; i < c.ringBefore; ++i) IncPNTIn_CMDLinear(kLinkStatus, x);
    AutoTuneTxCounters n{c.count, c.mark};
    AutoTuneOnTransmit(x, n);
    EXPECT_EQ(x.tuner.AutoTuneRun, c.starts ? 1 : 0);
    EXPECT_EQ(x.tuner.TuneRixFlags, c.flagsAfter);
    EXPECT_EQ(n.count, c.countAfter);
    EXPECT_EQ(n.mark, c.markAfter);
    EXPECT_EQ(x.trx.TxTestDelay, c.delayAfter);
  }
}

// A count of 31 with the carrier asked for aborts the panel tune. It stops the search, raises
// kErrTuneRixAbort and clears both request flags.
TEST_F(TuneControl, CarrierNeverComingAbortsThePanelTune) {
  w.op.ModeWorkIdx = kInterfaceRix;
  GoTune(w);
  ASSERT_EQ(w.tuner.AutoTuneRun, 1);
  w.tuner.TuneRixFlags =
      kRixTuneRequested | kRixTuneCarrierSent;  // the link asked the transceiver for the carrier
  AutoTuneTxCounters n{31, 0};
  AutoTuneOnTransmit(w, n);
  EXPECT_EQ(w.tuner.AutoTuneRun, 0);
  EXPECT_EQ(ExistError(w, kErrTuneRixAbort), 1);
  EXPECT_EQ(w.tuner.TuneRixFlags & (kRixTuneRequested | kRixTuneCarrierSent), 0);
}

// Each pair drops one of the two conditions: automatic tuning off on interface 1, or automatic
// tuning on with interface 0 or 2. No pair starts anything or sets a flag.
TEST_F(TuneControl, TuneOnTransmitOnlyWithTheRixTransceiverAndAutomaticTuning) {
  for (auto [mode, interface] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 2}}) {
    w.tuner.AutoTuneMode = static_cast<uint8_t>(mode);
    w.op.ModeWorkIdx = interface;
    w.trx.rixTransmit = 1;
    AutoTuneTxCounters n;
    AutoTuneOnTransmit(w, n);
    EXPECT_EQ(w.tuner.AutoTuneRun, 0);
    EXPECT_EQ(w.tuner.TuneRixFlags, 0);
  }
}

// At 3608000 Hz antenna 0 finds slot 1400 as nearest and queues the stored tune. Antenna 1 holds
// only slot 2120 and gets the default at that frequency, but its stored tune at 7100000 Hz. No
// request is queued while a search runs.
TEST_F(TuneControl, StoredTuneOrDefaultIsQueued) {
  // 3.5 MHz segment: slots 1375..1499.
  SaveTuneValsuTabRam(TuneMemEntry{1, 1, 10, 20}, 1400, 0, w);
  SaveTuneValsuTabRam(TuneMemEntry{1, 2, 11, 21}, 2120, 1, w);
  struct Case {
    int32_t frequency;
    int antenna;
    uint8_t run;
    Ring ring;
  } cases[] = {
      {3608000, 0, 0, {kLinkTuneFromMem}},  // slot 1402: nearest 1400
      {3608000, 1, 0, {kLinkTuneDefault}},  // antenna 2 has only 7 MHz
      {7100000, 1, 0, {kLinkTuneFromMem}},
      {3608000, 0, 1, {}},  // not during a search
  };
  for (const Case& c : cases) {
    w.op.Frequency = c.frequency;
    w.op.antennaIdx = c.antenna;
    w.tuner.AutoTuneRun = c.run;
    GestioneLoadTuneVal(w);
    EXPECT_EQ(drain(), c.ring) << c.frequency << " " << c.antenna;
  }
}

// The tune commands of the link, sent into a socket.
TEST_F(TuneControl, LinkTuneCommandsSetTheTuneValueUnderTheLock) {
  // The link writes its commands to sv[0] and the test reads them back from sv[1].
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  w.link.linFD = sv[0];
  w.op.Frequency = 7074000;
  SaveTuneValsuTabRam(TuneMemEntry{1, kTuneModeLC, 33, 44}, 2115, 0, w);
  const uint32_t start = MakeTuneValue(5, 6, kTuneModeCL);
  struct Case {
    int state;
    uint32_t sent;
    uint8_t bypass, mode;
    uint32_t c;
    int32_t l;
  } cases[] = {
      {kLinkTuneVal, start, 0, kTuneModeCL, 5, 6},
      {kLinkTuneFromMem, MakeTuneValue(44, 33, kTuneModeLC), 0, kTuneModeLC, 44, 33},
      {kLinkTuneBypass, MakeTuneValue(5, 6, kTuneModeBypass), 1, kTuneModeBypass, 5, 6},
      {kLinkTuneDefault, kTuneClBit, 0, kTuneModeCL, 0, 0},
      {kLinkTuneBypassOnly, kTuneBypassBit, 1, kTuneModeBypass, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    w.tuner.TuneVal = start;
    ReadTnePar(w);
    // Seven is neither 0 nor 1, so each case shows the command itself writes the bypass flag.
    w.op.TuneBypass = 7;
    ASSERT_TRUE(SendLinkCommand(w, c.state));
    char buf[64] = {};
    ssize_t n = read(sv[1], buf, sizeof buf - 1);
    ASSERT_GT(n, 2);
    char expected[16];
    std::snprintf(expected, sizeof expected, "MT1%08X;", c.sent);
    // The first two bytes are skipped. The rest must be "MT1", the tune value in eight hex digits,
    // and ';', e.g. kLinkTuneDefault sends kTuneClBit alone.
    EXPECT_EQ(std::string(buf + 2), expected);
    EXPECT_EQ(w.tuner.TuneVal, c.sent);
    EXPECT_EQ(w.op.TuneBypass, c.bypass);
    // Every command but kLinkTuneVal also decodes the sent value into mode, C and L. The memory
    // entry for slot 2115 yields C 44 and L 33.
    if (c.state != kLinkTuneVal) {
      EXPECT_EQ(w.tuner.TuneMode, c.mode);
      EXPECT_EQ(w.tuner.TuneC, c.c);
      EXPECT_EQ(w.tuner.TuneL, c.l);
    }
    EXPECT_EQ(w.tuner.SemaforoTuneval, 0);
  }
  // The record drops the descriptor before both ends are closed.
  w.link.linFD = -1;
  close(sv[0]);
  close(sv[1]);
}

}  // namespace

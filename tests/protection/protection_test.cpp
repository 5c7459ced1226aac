#include "protection/protection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "amplink/command_link.h"
#include "amplink/reply_decoder.h"
#include "app/threads.h"
#include "app/wiring.h"
#include "core/works.h"
#include "protection/errors.h"
#include "support/fresh_works.h"

namespace {

class Protection : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  void SetUp() override {
    // As at start-up: the error reset queues the board's start-up commands
    // through the link above it.
    w.services.InitMicroCmd = InitMicroCmd;
    w.errors.ErrInhibit = 0;
  }
  void list(std::initializer_list<int> codes) {
    for (int c : codes) AddErrore(w, c);
  }
  std::vector<int32_t> drain() {
    std::vector<int32_t> out;
    int32_t s;
    while (PopCmdLinear(w, s)) out.push_back(s);
    return out;
  }
  // Hands a status reply to the decoder as the link does.
  void status(const char* flags, const char* alarm) {
    std::string s = std::string("ST") + flags +
                    "0000000000000000"
                    "2048"
                    "2048" +
                    alarm + "0;";
    DecodeCatCmd(w, s.c_str(), static_cast<int>(s.size()) + 2);
  }
};

// The descriptors as the screens show them, checked by code on the rows
// whose flags drive the protection, the reset key and the colour; code 15's
// second line names the fault, code 25's is the transceiver port, filled in
// at start-up.
TEST_F(Protection, ErrorDescriptors) {
  static_assert(kErrCodes == 28);
  static_assert(kErrTuneLowPwr == kErrCodes - 1);
  struct Desc {
    int code;
    uint8_t flags;
    const char* line1;
    const char* line2;
  } rows[] = {
      {kErrTemp1Recovered, kErrProtection, "1-High", "temperature"},
      {kErrHighSwr, kErrShownRed | kErrProtection, "HI SWR", "error"},
      {kErrTemp1Alarm, kErrShownRed, "1-High", "temperature"},
      {kErrComm, kErrTemporary, "Comm", "warn "},
      {kErrAudioRead, 0, "Audio read", "warning"},
      {kErrBoardFault, kErrShownRed | kErrProtection, "Error", "---"},
      {kErrBandStandby, kErrProtection | kErrTemporary, "Band warn", "StdBy"},
      {kErrTemp2Warning, kErrProtection, "2-Warning", "temperature"},
      {kErrSerPortOpen, kErrShownRed, "Error Open", nullptr},
      {kErrSocketClose, kErrShownRed, "Error", "Soket Close"},
      {kErrTuneLowPwr, kErrProtection, "Auto Tune", "Low Pwr"},
  };
  for (const Desc& d : rows) {
    EXPECT_EQ(w.errors.ErrDesc[d.code].flags, d.flags) << d.code;
    EXPECT_STREQ(w.errors.ErrDesc[d.code].line1, d.line1) << d.code;
    if (d.line2 != nullptr) {
      EXPECT_STREQ(w.errors.ErrDesc[d.code].line2, d.line2) << d.code;
    }
  }
  // Every code has a first line and only the known flags.
  for (int code = 0; code < kErrCodes; ++code) {
    EXPECT_NE(w.errors.ErrDesc[code].line1[0], '\0') << code;
    EXPECT_EQ(w.errors.ErrDesc[code].flags & ~(kErrShownRed | kErrProtection | kErrTemporary), 0)
        << code;
  }
}

TEST_F(Protection, ListedCodeIsNotAddedTwiceAndPortErrorStays) {
  list({kErrComm, kErrSerPortOpen});
  std::string before = root.platform().traceText();
  AddErrore(w, kErrComm);
  EXPECT_EQ(root.platform().traceText(), before);  // nothing changes, nothing is logged
  DeleteErrore(w, kErrSerPortOpen);
  DeleteErrore(w, kErrComm);
  EXPECT_EQ(ErrorListSnapshot(w), std::vector<int32_t>{kErrSerPortOpen});
  EXPECT_TRUE(traced("Del ERROR: N: 1 err:4\n"));
  EXPECT_EQ(ExistAnError(w), kErrSerPortOpen);
}

TEST_F(Protection, ProtectionCommands) {
  AttivaDisattivaProtezione(w, 1);
  EXPECT_EQ(drain(), (std::vector<int32_t>{kLinkProtOn, kLinkAttenuatorMax}));
  AttivaDisattivaProtezione(w, 0);
  AttivaDisattivaProtezione(w, 2);
  EXPECT_EQ(drain(), (std::vector<int32_t>{kLinkProtOff, kLinkProtOff}));
  EXPECT_TRUE(traced("PROTEZIONE ON -------------\n"));
  EXPECT_TRUE(traced("PROTEZIONE OFF -------------\n"));
}

TEST_F(Protection, ResetBiasCommandsFollowTheBoardState) {
  struct Case {
    uint8_t alarm, flags2, bypass;
    std::vector<int32_t> queued;
  } cases[] = {
      {0, 0, 0, {kLinkProtOff, kLinkAmpOn, kLinkAttenuator}},
      {0, 0, 1, {kLinkProtOff, kLinkAmpBypass, kLinkAttenuator}},
      {kStAlarmIOut, 0, 0, {kLinkClearProt, kLinkProtOff, kLinkAmpOn, kLinkAttenuator}},
      {0, kSt2Alarm, 0, {kLinkClearProt, kLinkProtOff, kLinkAmpOn, kLinkAttenuator}},
  };
  for (const Case& c : cases) {
    w.meas.stAlarm = c.alarm;
    w.meas.stFlags2 = c.flags2;
    w.op.ampBypass = c.bypass;
    ResetBiasCmd(w);
    EXPECT_EQ(drain(), c.queued) << int(c.alarm) << " " << int(c.flags2);
  }
  // A board reset also queues the start-up commands again.
  w.meas.stAlarm = kStAlarmBoardReset;
  ResetBiasCmd(w);
  std::vector<int32_t> q = drain();
  ASSERT_EQ(q.size(), 1u + 18u + 3u);
  EXPECT_EQ(q[0], kLinkClearProt);
  EXPECT_EQ(q[1], kLinkVersion);
}

TEST_F(Protection, TemperatureAlarmAloneIsNoReset) {
  list({kErrTemp1Alarm});
  EXPECT_EQ(GPIO_Errori(w), 0);
  EXPECT_TRUE(traced("----------> 2- ERRORI!!\n"));
  EXPECT_EQ(VerifyError(w), 0);
  EXPECT_EQ(ErrorListSnapshot(w), std::vector<int32_t>{kErrTemp1Alarm});
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(GPIO_Errori(w), 0);
  DeleteErrore(w, kErrTemp1Alarm);
  EXPECT_EQ(GPIO_Errori(w), 0);  // nothing listed
}

TEST_F(Protection, ResetOfAProtectionFaultAndAWarning) {
  struct Case {
    const char* flagsAfter;  // what the board reports after the reset
    std::vector<int32_t> listAfter;
  } cases[] = {
      {"00", {}}, {"02", {kErrHighSwr}},  // still in protection: the fault returns at once
  };
  for (const Case& c : cases) {
    status("02", "00");  // the board reports its protection bit
    list({kErrComm});
    ASSERT_EQ(ErrorListSnapshot(w), (std::vector<int32_t>{kErrHighSwr, kErrComm}));
    ASSERT_EQ(ErrFlagsSnapshot(w) & (kErrFlagProtection | kErrFlagTemporary),
              kErrFlagProtection | kErrFlagTemporary);

    EXPECT_EQ(GPIO_Errori(w), 1);
    EXPECT_TRUE(traced("----------> 1- ERRORI!!\n"));
    EXPECT_EQ(w.link.ErrResetPhase, kErrResetQueued);
    EXPECT_EQ(w.link.cmdPending, 1);
    EXPECT_EQ(w.op.bankLoaded, -1);
    EXPECT_EQ(CmdRingSnapshot(w),
              (std::vector<int32_t>{kLinkClearProt, kLinkProtOff, kLinkAmpOn, kLinkAttenuator}));
    // The link sends the burst back to back, then sees the ring empty.
    for (int i = 0; i < 4; ++i) NextCmdPriority(w, kLinkStatus);
    EXPECT_EQ(w.link.ErrResetPhase, kErrResetQueued);
    NextCmdPriority(w, kLinkStatus);
    EXPECT_EQ(w.link.ErrResetPhase, kErrResetDrained);
    EXPECT_EQ(w.link.cmdPending, 0);
    // Nothing is removed before the next status reply.
    EXPECT_EQ(ErrorListSnapshot(w).size(), 2u);

    status(c.flagsAfter, "00");
    EXPECT_EQ(w.link.ErrResetPhase, kErrResetIdle);
    EXPECT_EQ(ErrorListSnapshot(w), c.listAfter) << c.flagsAfter;
    EXPECT_TRUE(traced(">>> ERRORI: End Gest Errori!!\n"));
    drain();
    for (int code = 0; code < kErrCodes; ++code) DeleteErrore(w, code);
  }
}

TEST_F(Protection, ResetOfWarningsAndPlainErrors) {
  struct Case {
    std::vector<int> listed;
    int result;
    std::vector<int32_t> listAfter;
    size_t queued;
  } cases[] = {
      // Temporary warnings go; a plain warning stays.
      {{kErrAudioRead, kErrTuneTimeout, kErrRemoteCat}, 1, {kErrAudioRead}, 0},
      // No flag: the board is re-armed and the list emptied.
      {{kErrAudioRead, kErrAudioWrite}, 1, {}, 3},
      // The transceiver port error stays until restart.
      {{kErrSerPortOpen}, 1, {kErrSerPortOpen}, 3},
  };
  for (const Case& c : cases) {
    for (int code : c.listed) AddErrore(w, code);
    EXPECT_EQ(GPIO_Errori(w), c.result);
    EXPECT_EQ(ErrorListSnapshot(w), c.listAfter);
    EXPECT_EQ(drain().size(), c.queued);
    EXPECT_EQ(ErrFlagsSnapshot(w) & kErrFlagTemporary, 0);
  }
}

TEST_F(Protection, BoardResetWarningRequeuesTheStartUp) {
  w.errors.microReset = kMicroResetSeen;
  status("00", "08");
  ASSERT_EQ(ExistError(w, kErrMicroReset), 1);
  EXPECT_EQ(GPIO_Errori(w), 1);
  EXPECT_EQ(ExistError(w, kErrMicroReset), 0);
  std::vector<int32_t> q = drain();
  ASSERT_GE(q.size(), 18u);
  EXPECT_EQ(q[0], kLinkVersion);
  EXPECT_TRUE(traced("DELETE Err RESET MICRO\n"));
}

TEST_F(Protection, EndOfResetClearsTuneWarningsAndMarksTheDisplay) {
  list({kErrTuneTimeout, kErrTuneSwr, kErrTuneRixAbort, kErrAudioRead});
  ClearDisplayError(w);
  EXPECT_EQ(ErrorListSnapshot(w), std::vector<int32_t>{kErrAudioRead});
  EXPECT_EQ(ErrFlagsSnapshot(w) & kErrFlagDisplayCleared, kErrFlagDisplayCleared);
  // The board reporting no fault then releases the latch with the mark.
  list({kErrHighSwr});
  ReleaseProtectionLatch(w);
  EXPECT_EQ(ErrFlagsSnapshot(w) & (kErrFlagProtection | kErrFlagDisplayCleared), 0);
}

// Every code that goes on or off the list is told once, with its text; the
// service runs after the list is released (it reads the text itself).
std::vector<std::string> told;
void tell(Works& works, int code, bool raised) {
  told.push_back(std::to_string(code) + (raised ? " raised: " : " cleared: ") +
                 ErrorText(works, code));
}

TEST_F(Protection, ErrorChangesAreToldByCodeAndText) {
  told.clear();
  w.services.errorChanged = tell;
  SetErrLine2(w, kErrBoardFault, "I OUT");
  SetErrLine2(w, kErrSerPortOpen, "");
  list({kErrHighSwr, kErrBoardFault, kErrTuneTimeout, kErrSerPortOpen, kErrAudioRead});
  AddErrore(w, kErrHighSwr);  // listed already
  DeleteErrore(w, kErrHighSwr);
  DeleteErrore(w, kErrHighSwr);      // gone already
  DeleteErrore(w, kErrSerPortOpen);  // stays until restart
  ClearDisplayError(w);              // the tune warnings go
  EXPECT_EQ(told, (std::vector<std::string>{
                      "1 raised: HI SWR error",
                      "15 raised: Error I OUT",
                      "12 raised: Auto Tune timeout",
                      "25 raised: Error Open",
                      "9 raised: Audio read warning",
                      "1 cleared: HI SWR error",
                      "12 cleared: Auto Tune timeout",
                  }));
  EXPECT_EQ(ErrorText(w, kErrCodes), "");
}

TEST_F(Protection, RemoteServicesRestartOnRequest) {
  // The thread table's own starters (the spectrum receiver's stays the
  // stand-in: its thread needs a USB bus and a platform).
  for (auto start : {&Services::StartThreadAudioWrite, &Services::StartThreadAudioRead,
                     &Services::StartThreadCAT})
    w.services.*start = ControllerServices().*start;
  w.setup->EnableWrite = '0';
  w.setup->EnableRead = '1';
  w.setup->EnableCAT = '0';
  w.setup->EnableFFT = '0';
  w.errors.remoteRestartReq = 1;
  GestErroreRemote(w);  // no client: nothing
  EXPECT_EQ(w.setup->EnableWrite, '0');
  EXPECT_EQ(w.errors.remoteRestartReq, 1);
  w.remote.wsConnected = 1;
  GestErroreRemote(w);
  EXPECT_EQ(w.errors.remoteRestartReq, 0);
  EXPECT_EQ(w.setup->EnableWrite, '1');
  EXPECT_EQ(w.setup->EnableCAT, '1');
  EXPECT_EQ(w.setup->EnableFFT, '1');
  EXPECT_TRUE(traced("start audio write\n"));
  EXPECT_FALSE(traced("start audio read\n"));
  // The CAT relay and the playback thread that started leave with their
  // flags before the record goes.
  EXPECT_TRUE(ThreadCreated(kThrCat));
  EXPECT_TRUE(ThreadCreated(kThrScrivi));
  w.setup->EnableCAT = '0';
  w.setup->EnableWrite = '0';
  JoinThread(kThrCat);
  JoinThread(kThrScrivi);
}

}  // namespace

// The keys of the main, tuner, manual tune, error, band table and status
// screens, driven through the key dispatch: screen, key, short or long,
// starting state -> next screen, changed fields, queued link states, files
// written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/command_ring.h"
#include "core/works.h"
#include "input/power_off.h"
#include "protection/errors.h"
#include "station/band_table.h"
#include "support/fresh_works.h"
#include "tuner/auto_tune.h"
#include "tuner/tune_value.h"
#include "ui/key_dispatch.h"
#include "ui/key_table_main.h"
#include "ui/key_table_menu.h"
#include "ui/menu.h"
#include "ui/screen_table.h"

namespace {

using R = testing_support::TestRoot;
using Ring = std::vector<int32_t>;

// The thread starters the error page calls, counted by name.
std::string started;
// Each instance appends its own letter to started, so a case can read which thread starters ran
// and in what order from one string, e.g. "L" for the amplifier link alone.
template <char Name>
void starter(Works&) {
  started += Name;
}

// The common starting state for every case: bank 1 of 3, auto tune enabled, the amplifier
// operating, errors not inhibited and interface index 0. Each case's start runs after this and may
// override any of it. started is a global shared by all cases, so it is cleared here to keep one
// case's starters out of the next case's check.
void prepare(Works& x) {
  InitMenuKelo(x);
  x.op.MAXbank = 3;
  x.op.NumBanco = 1;
  x.tuner.AutoTuneMode = 1;
  // The board has reported: the amplifier operates, errors are listed.
  x.op.ampBypass = 0;
  x.errors.ErrInhibit = 0;
  x.op.ModeWorkIdx = 0;
  x.services.StartThreadLinear = starter<'L'>;
  x.services.StartThreadCATserial = starter<'S'>;
  x.services.StartThreadRIX = starter<'R'>;
  x.services.StartRixReadFFT = starter<'F'>;
  x.services.StartThreadCAT = starter<'C'>;
  started.clear();
}

// GetCaption gets the buffer size, so it writes at most 16 bytes; the string is built up to the
// first NUL, so GetCaption must terminate the caption inside that buffer.
std::string caption(Works& x, int screen, int button, int line) {
  char s[16];
  GetCaption(x, screen, button, line, s, sizeof s);
  return s;
}

// One row of a key table: the screen and key, whether the press is long, a start that sets the
// state before the key, the screen expected afterwards, the link states expected in the command
// ring, and a check of everything else.
struct Case {
  const char* name;
  int screen, key;
  bool isLong;
  std::function<void(Works&, R&)> start;
  int next;
  Ring queued;  // the link states queued, in order
  std::function<void(Works&, R&)> check;
};

// Each case gets its own FreshWorks and file root, so fields, queued states and written files
// never carry over from an earlier case.
void run(const Case& c) {
  SCOPED_TRACE(c.name);
  testing_support::FreshWorks fresh;
  Works& x = fresh.w;
  prepare(x);
  // start runs before currentScreen is set, so the screen always comes from the case and never
  // from start.
  c.start(x, fresh.root);
  x.ui.currentScreen = c.screen;
  // A long press is flagged by the bit of its own key, 1 << (key - 1): key 1 gives 0x01, key 3
  // gives 0x04 and key 6 gives 0x20.
  DecodeTasto(x, c.key, c.isLong ? 1 << (c.key - 1) : 0);
  EXPECT_EQ(x.ui.currentScreen, c.next);
  // The whole ring is compared, so both the count and the order of the queued states matter; an
  // empty Ring means the key queued nothing.
  EXPECT_EQ(CmdRingSnapshot(x), c.queued);
  c.check(x, fresh.root);
}

// Used both as a start that leaves prepare's state as it is and as a check that asserts nothing.
auto nothing = [](Works&, R&) {};
// What the RESET key queues for a listed high SWR.
const Ring kErrorReset{kLinkProtOff, kLinkAmpOn, kLinkAttenuator};
// Overwrites stFlags2 with the transmit bit alone, so any other bit in it is cleared.
auto transmitting = [](Works& x, R&) { x.meas.stFlags2 = kSt2Transmit; };
// The shared check for refused keys: the key must raise the locked message. It reads only Works.
auto locked = [](Works& x, R&) { EXPECT_NE(x.ui.MessageFlags & kMsgLocked, 0); };

TEST(MainKeys, MainScreen) {
  const Case cases[] = {
      {"bank: the next bank and its files",
       0,
       1,
       false,
       [](Works&, R& r) {
         // A bank-2 band file of type 2 holding one 40m row, written before the key, so the bank
         // key loading bank 2 has a file to read; the check below sees its type in ModeWorkIdx and
         // its row in the station table.
         BandTable t;
         t.type = 2;
         t.count = 1;
         t.rows[0] = {"40m", 7000000, 7200000, 1, 2, 1, 1, 1.0f};
         r.write(AntennaFileName(2), FormatBandFile(t));
       },
       0,
       {kLinkGeneralSet},
       [](Works& x, R& r) {
         EXPECT_EQ(x.op.NumBanco, 2);
         EXPECT_EQ(x.op.ModeWorkIdx, 2);
         EXPECT_EQ(x.station.tabAntennaNum, 1);
         EXPECT_STREQ(x.station.tabAntenna[0].Band, "40m");
         // The new bank number must also reach the setup file, not only the field.
         EXPECT_NE(r.read("/opt/set/setup.txt").find("NumBanco: 2\n"), std::string::npos);
       }},
      {"bank: refused during a search",
       0,
       1,
       false,
       [](Works& x, R&) { x.tuner.AutoTuneRun = 1; },
       0,
       {},
       [](Works& x, R& r) {
         // A running search refuses the bank key: the lock message shows and the bank stays at 1.
         locked(x, r);
         EXPECT_EQ(x.op.NumBanco, 1);
       }},
      {"bank: locked while transmitting",
       0,
       1,
       false,
       transmitting,
       0,
       {},
       [](Works& x, R&) {
         EXPECT_EQ(x.op.NumBanco, 1);
         EXPECT_NE(x.ui.MessageFlags & kMsgLocked, 0);
       }},
      {"bank: closes the status page first",
       0,
       1,
       false,
       [](Works& x, R&) { x.ui.overlayFlags = kOverlayStatus; },
       0,
       {},
       [](Works& x, R&) {
         // With the status page open the bank key only closes the page; the bank does not advance
         // on the same press.
         EXPECT_EQ(x.ui.overlayFlags, 0);
         EXPECT_EQ(x.op.NumBanco, 1);
       }},
      {"bank: closes the band table page",
       0,
       1,
       false,
       [](Works& x, R&) { x.ui.overlayFlags = kOverlayBandTable; },
       0,
       {},
       [](Works& x, R&) {
         EXPECT_EQ(x.ui.overlayFlags, 0);
         EXPECT_EQ(x.op.NumBanco, 1);
       }},
      {"bank held: the band table page",
       0,
       1,
       true,
       [](Works& x, R&) { x.op.ModeWorkIdx = 2; },
       6,
       {},
       [](Works& x, R&) {
         EXPECT_EQ(x.ui.overlayFlags, kOverlayBandTable);
         EXPECT_STREQ(x.ui.imageName, "statusB");
         EXPECT_EQ(caption(x, kScreenBandTable, 1, 1), " FT-817");
       }},
      {"attenuator: next level",
       0,
       2,
       false,
       nothing,
       0,
       {kLinkAttenuator},
       [](Works& x, R&) {
         // From 0 the attenuator steps to 1, and both the shown and the wanted level follow, with
         // one attenuator state queued.
         EXPECT_EQ(x.op.attShown, 1);
         EXPECT_EQ(x.op.attWanted, 1);
       }},
      {"attenuator: from 5 dB to stand-by",
       0,
       2,
       false,
       [](Works& x, R&) { x.op.attShown = 3; },
       0,
       {kLinkAmpBypass},
       [](Works& x, R&) { EXPECT_EQ(x.op.attShown, 4); }},
      {"attenuator: from stand-by back to 0 dB",
       0,
       2,
       false,
       [](Works& x, R&) {
         // From stand-by (4) the level wraps to 0: the attenuator state and then the amplifier-on
         // state are queued, in that order.
         x.op.attShown = 4;
         x.op.attWanted = 3;
         x.op.ampBypass = 1;
       },
       0,
       {kLinkAttenuator, kLinkAmpOn},
       [](Works& x, R&) {
         EXPECT_EQ(x.op.attShown, 0);
         EXPECT_EQ(x.op.attWanted, 0);
       }},
      {"attenuator: no stand-by while transmitting",
       0,
       2,
       false,
       [](Works& x, R&) {
         // At level 3 while transmitting, the step into stand-by is skipped: attWanted ends at 0
         // and only the attenuator state is queued.
         x.meas.stFlags2 = kSt2Transmit;
         x.op.attShown = 3;
       },
       0,
       {kLinkAttenuator},
       [](Works& x, R&) { EXPECT_EQ(x.op.attWanted, 0); }},
      {"attenuator: error 17 when bypassed and transmitting",
       0,
       2,
       false,
       [](Works& x, R&) {
         // Bypassed at stand-by while transmitting, the key is refused: kErrCmdNotAvailable is
         // listed, nothing is queued and neither field changes.
         x.meas.stFlags2 = kSt2Transmit;
         x.op.ampBypass = 1;
         x.op.attShown = 4;
       },
       0,
       {},
       [](Works& x, R&) {
         EXPECT_EQ(ExistError(x, kErrCmdNotAvailable), 1);
         EXPECT_EQ(x.op.attShown, 4);
         EXPECT_EQ(x.op.ampBypass, 1);
       }},
      {"attenuator: nothing held",
       0,
       2,
       true,
       nothing,
       0,
       {},
       [](Works& x, R&) { EXPECT_EQ(x.op.attShown, 0); }},
      {"antenna: the next one and its tune",
       0,
       3,
       false,
       nothing,
       0,
       {kLinkAntenna, kLinkTuneDefault},
       [](Works& x, R&) { EXPECT_EQ(x.op.antennaIdx, 1); }},
      {"antenna: after the third the first, tuner bypassed",
       0,
       3,
       false,
       [](Works& x, R&) {
         // From antenna 2 the index wraps to 0; with the tuner bypassed only the antenna state is
         // queued, without the default tune.
         x.op.antennaIdx = 2;
         x.op.TuneBypass = 1;
       },
       0,
       {kLinkAntenna},
       [](Works& x, R&) { EXPECT_EQ(x.op.antennaIdx, 0); }},
      {"antenna: locked while transmitting",
       0,
       3,
       false,
       transmitting,
       0,
       {},
       [](Works& x, R&) {
         EXPECT_EQ(x.op.antennaIdx, 0);
         EXPECT_NE(x.ui.MessageFlags & kMsgLocked, 0);
       }},
      {"antenna: refused during a search, even in service mode",
       0,
       3,
       false,
       [](Works& x, R&) {
         // Service mode does not lift the refusal that a running search causes.
         x.tuner.AutoTuneRun = 1;
         x.input.serviceMode = 1;
       },
       0,
       {},
       [](Works& x, R& r) {
         locked(x, r);
         EXPECT_EQ(x.op.antennaIdx, 0);
       }},
      {"antenna: service mode is not locked",
       0,
       3,
       false,
       [](Works& x, R&) {
         // Service mode does lift the transmit lock: the antenna still steps and both states are
         // queued.
         x.meas.stFlags2 = kSt2Transmit;
         x.input.serviceMode = 1;
       },
       0,
       {kLinkAntenna, kLinkTuneDefault},
       [](Works& x, R&) { EXPECT_EQ(x.op.antennaIdx, 1); }},
      {"tuner menu", 0, 4, false, nothing, 3, {}, nothing},
      {"tuner menu: closes the status page first",
       0,
       4,
       true,
       [](Works& x, R&) { x.ui.overlayFlags = kOverlayStatus; },
       0,
       {},
       [](Works& x, R&) { EXPECT_EQ(x.ui.overlayFlags, 0); }},
      {"settings", 0, 5, false, nothing, 1, {}, nothing},
      {"view: 5 then 1, stored",
       0,
       6,
       false,
       [](Works& x, R&) {
         // View 5 wraps to 1, and the right peak needle is set back to 0.
         x.ui.ViewType = 5;
         x.ui.meter.peakNeedleRight = 1.5f;
       },
       0,
       {},
       [](Works& x, R& r) {
         EXPECT_EQ(x.ui.ViewType, 1);
         EXPECT_EQ(x.ui.meter.peakNeedleRight, 0.0f);
         EXPECT_NE(r.read("/opt/set/setup.txt").find("ViewType: 1\n"), std::string::npos);
       }},
      {"view: an error listed is reset instead", 0, 6, false,
       [](Works& x, R&) {
         // With a high SWR error listed, the view key resets the error instead: the view stays,
         // TuneFine is cleared, kErrorReset is queued and no setup file is written.
         x.ui.ViewType = 2;
         x.tuner.TuneFine = 1;
         AddErrore(x, kErrHighSwr);
       },
       0, kErrorReset,
       [](Works& x, R& r) {
         EXPECT_EQ(x.ui.ViewType, 2);
         EXPECT_EQ(x.tuner.TuneFine, 0);
         EXPECT_FALSE(r.exists("/opt/set/setup.txt"));
       }},
      {"view held: the status page",
       0,
       6,
       true,
       nothing,
       14,
       {},
       [](Works& x, R&) {
         // Outside service mode the status page has no caption on button 2.
         EXPECT_EQ(x.ui.overlayFlags, kOverlayStatus);
         EXPECT_STREQ(x.ui.imageName, "status");
         EXPECT_EQ(caption(x, kScreenStatus, 2, 0), "");
       }},
      {"view held in service mode: the service captions",
       0,
       6,
       true,
       [](Works& x, R&) { x.input.serviceMode = 1; },
       14,
       {},
       [](Works& x, R&) {
         // In service mode the status page shows the three band setting captions on buttons 2 to
         // 4.
         EXPECT_EQ(caption(x, kScreenStatus, 2, 0), "SET stBy");
         EXPECT_EQ(caption(x, kScreenStatus, 3, 0), "SET 5att");
         EXPECT_EQ(caption(x, kScreenStatus, 4, 0), "SET 0att");
       }},
  };
  // A failing EXPECT inside run is tagged with the case name by SCOPED_TRACE.
  for (const Case& c : cases) run(c);
}

// VIEW runs 1, 2, 3, 4, 5, 1 and stores each view in the setup file.
TEST(MainKeys, ViewsCycleAndEachIsStored) {
  testing_support::FreshWorks fresh;
  Works& x = fresh.w;
  prepare(x);
  x.ui.ViewType = 1;
  // The setup file is read after each press, so each view must be stored when it is chosen, not
  // only the last one.
  for (int expected : {2, 3, 4, 5, 1}) {
    DecodeTasto(x, 6, 0);
    EXPECT_EQ(x.ui.ViewType, expected);
    EXPECT_NE(fresh.root.read("/opt/set/setup.txt").find("ViewType: " + std::to_string(expected)),
              std::string::npos)
        << expected;
  }
  EXPECT_EQ(x.ui.currentScreen, kScreenMain);
}

TEST(MainKeys, TunerMenu) {
  // A running search, shared by the refusal cases below.
  auto searching = [](Works& x, R&) { x.tuner.AutoTuneRun = 1; };
  const Case cases[] = {
      {"back clears the tuner messages",
       3,
       1,
       false,
       [](Works& x, R&) {
         // All four tuner messages are set, so the check can tell which ones back clears.
         x.tuner.TuneFine = 1;
         x.ui.MessageFlags =
             kMsgBypassNotSaved | kMsgTuneNotEnabled | kMsgBypassActive | kMsgRemoteNotStarted;
       },
       0,
       {},
       [](Works& x, R&) {
         // Back clears the three tuner messages and TuneFine but keeps kMsgRemoteNotStarted.
         EXPECT_EQ(x.ui.MessageFlags, kMsgRemoteNotStarted);
         EXPECT_EQ(x.tuner.TuneFine, 0);
       }},
      {"back stays during a search", 3, 1, false, searching, 3, {}, nothing},
      {"fine tune",
       3,
       2,
       false,
       nothing,
       3,
       {kLinkProtOn, kLinkAttenuatorTune, kLinkThresholds, kLinkClearProt, kLinkProtOff},
       [](Works& x, R&) {
         // A short fine tune key starts the search in the fine state after queuing five states:
         // protection on, the tune attenuator, thresholds, the protection clear and protection
         // off.
         EXPECT_EQ(x.tuner.TuneFine, 1);
         EXPECT_EQ(x.tuner.AutoTuneRun, 1);
         EXPECT_EQ(x.tuner.TuneState, kTuneStateFine);
       }},
      {"complete tune",
       3,
       3,
       true,
       nothing,
       3,
       {kLinkProtOn, kLinkAttenuatorTune, kLinkThresholds, kLinkClearProt, kLinkProtOff},
       [](Works& x, R&) {
         // The held key 3 queues the same five states as the fine tune, but starts the complete
         // search with TuneFine at 0.
         EXPECT_EQ(x.tuner.TuneFine, 0);
         EXPECT_EQ(x.tuner.TuneState, kTuneStateComplete);
       }},
      {"tune in bypass: ByPass active",
       3,
       3,
       false,
       [](Works& x, R&) { x.op.TuneBypass = 1; },
       3,
       {},
       [](Works& x, R&) {
         // With the tuner bypassed the search does not start; only the bypass message shows.
         EXPECT_NE(x.ui.MessageFlags & kMsgBypassActive, 0);
         EXPECT_EQ(x.tuner.AutoTuneRun, 0);
       }},
      {"tune not enabled",
       3,
       2,
       false,
       [](Works& x, R&) { x.tuner.AutoTuneMode = 0; },
       3,
       {},
       [](Works& x, R&) { EXPECT_NE(x.ui.MessageFlags & kMsgTuneNotEnabled, 0); }},
      {"ATU to bypass",
       3,
       4,
       false,
       nothing,
       3,
       {kLinkTuneBypass},
       [](Works& x, R&) { EXPECT_EQ(x.op.TuneBypass, 1); }},
      {"ATU back from bypass: the bypass warnings go",
       3,
       4,
       false,
       [](Works& x, R&) {
         // Both warnings are set first, so the check proves the ATU key clears them on its way
         // back from bypass.
         x.op.TuneBypass = 1;
         x.ui.MessageFlags = kMsgBypassActive | kMsgTuneNotEnabled;
       },
       3,
       {kLinkTuneDefault},
       [](Works& x, R&) {
         EXPECT_EQ(x.op.TuneBypass, 0);
         EXPECT_EQ(x.ui.MessageFlags & (kMsgBypassActive | kMsgTuneNotEnabled), 0);
       }},
      {"ATU not enabled",
       3,
       4,
       false,
       [](Works& x, R&) { x.tuner.AutoTuneMode = 0; },
       3,
       {},
       [](Works& x, R&) {
         // With auto tune disabled the ATU key only shows the message and the bypass stays off.
         EXPECT_NE(x.ui.MessageFlags & kMsgTuneNotEnabled, 0);
         EXPECT_EQ(x.op.TuneBypass, 0);
       }},
      {"ATU refused during a search",
       3,
       4,
       false,
       searching,
       3,
       {},
       [](Works& x, R& r) {
         // The ATU key is refused during a search, and the bypass stays off.
         locked(x, r);
         EXPECT_EQ(x.op.TuneBypass, 0);
       }},
      {"manual opens the manual tune screen",
       3,
       6,
       false,
       [](Works& x, R&) { x.tuner.TuneVal = MakeTuneValue(7, 12, 2); },
       4,
       {kLinkTuneRead},
       [](Works& x, R&) { EXPECT_EQ(x.panel.manualTuneActive, 1); }},
      {"manual a second time",
       3,
       6,
       false,
       [](Works& x, R&) { x.panel.manualTuneActive = 1; },
       3,
       {},
       [](Works& x, R&) { EXPECT_EQ(x.panel.manualTuneActive, 0); }},
      {"manual not enabled",
       3,
       6,
       false,
       [](Works& x, R&) { x.tuner.AutoTuneMode = 0; },
       3,
       {},
       [](Works& x, R&) { EXPECT_NE(x.ui.MessageFlags & kMsgTuneNotEnabled, 0); }},
      {"manual refused during a search", 3, 6, false, searching, 3, {}, locked},
      {"manual: an error listed is reset instead", 3, 6, false,
       [](Works& x, R&) { AddErrore(x, kErrHighSwr); }, 3, kErrorReset,
       [](Works& x, R&) { EXPECT_EQ(x.panel.manualTuneActive, 0); }},
      {"held: the whole configuration again",
       3,
       6,
       true,
       nothing,
       3,
       {kLinkProtOff, kLinkClearProt, kLinkThresholds, kLinkAmpOn, kLinkInputAntenna, kLinkAntenna,
        kLinkAttenuator},
       nothing},
      {"held, following a transceiver: its frequency too",
       3,
       6,
       true,
       [](Works& x, R&) { x.op.ModeWorkIdx = 1; },
       3,
       {kLinkProtOff, kLinkClearProt, kLinkFrequency, kLinkThresholds, kLinkAmpOn,
        kLinkInputAntenna, kLinkAntenna, kLinkAttenuator},
       nothing},
  };
  // Among these cases the held manual key resends the configuration in seven states; with
  // ModeWorkIdx 1 an eighth, the frequency, comes right after the protection clear.
  for (const Case& c : cases) run(c);
}

TEST(MainKeys, ManualTuneErrorAndStatusPages) {
  // Builds a start that packs C, L and mode into TuneVal, then calls ReadTnePar so the separate
  // tune fields agree with it before the key.
  auto tune = [](uint32_t c, uint32_t l, uint8_t mode) {
    return [=](Works& x, R&) {
      x.tuner.TuneVal = MakeTuneValue(c, l, mode);
      ReadTnePar(x);
    };
  };
  // Checks both the separate fields and the values decoded from TuneVal, so a key must update
  // both. The cases below keep C and L within 0 to 511: at either end the key changes nothing and
  // queues nothing.
  auto steps = [](uint32_t c, int32_t l) {
    return [=](Works& x, R&) {
      EXPECT_EQ(x.tuner.TuneC, c);
      EXPECT_EQ(x.tuner.TuneL, l);
      EXPECT_EQ(DecodeCapacitaFromTuneval(x.tuner.TuneVal), c);
      EXPECT_EQ(DecodeInduttanzaFromTuneval(x.tuner.TuneVal), l);
    };
  };
  // Checks the fatal error left behind, the starters that ran, and the three link enables as the
  // characters '0' or '1'.
  auto after = [](int fatalError, const char* starts, char rix, char catSerial, char fft) {
    return [=](Works& x, R&) {
      EXPECT_EQ(x.proc.fatalError, fatalError);
      EXPECT_EQ(started, starts);
      EXPECT_EQ(x.setup->EnableRixLink, rix);
      EXPECT_EQ(x.setup->EnableCatSerial, catSerial);
      EXPECT_EQ(x.setup->EnableFFT, fft);
    };
  };
  // The links switched on, and one of them failed.
  auto failedOn = [](int code) {
    // Every link is enabled and fatalError holds the failing link's code, so a case can see which
    // enable, if any, the key turns off.
    return [=](Works& x, R&) {
      x.setup->EnableRixLink = '1';
      x.setup->EnableCatSerial = '1';
      x.setup->EnableFFT = '1';
      x.proc.fatalError = code;
    };
  };
  // On the error screen (5) retry restarts the failing link by its code: 1 gives L, 2 S, 3 R, 5 F,
  // and fatalError becomes -1. Code 4 starts nothing and stays. Cancel restarts code 1 too, but
  // for codes 2, 3 and 5 it turns that link's enable to '0' and starts nothing.
  const Case cases[] = {
      {"back: end the carrier, save the tune",
       4,
       1,
       false,
       [](Works& x, R&) {
         // Leaving manual tune with the carrier on: TxTestFlags drops to pending alone, the tune
         // is saved for bank 1 (from prepare) and antenna 2, and the next screen is 8.
         x.trx.TxTestFlags = kTxTestCarrier;
         x.op.antennaIdx = 2;
         x.panel.manualTuneActive = 1;
       },
       8,
       {},
       [](Works& x, R&) {
         // Only the pending bit is left, so the carrier bit is cleared here.
         EXPECT_EQ(x.trx.TxTestFlags, kTxTestPending);
         EXPECT_EQ(x.panel.saveBank, 1);
         EXPECT_EQ(x.panel.saveAntenna, 2);
         EXPECT_EQ(x.panel.manualTuneActive, 0);
       }},
      {"mode held: CL to LC",
       4,
       1,
       true,
       tune(3, 4, 1),
       4,
       {kLinkTuneVal},
       [](Works& x, R&) { EXPECT_EQ(DecodeModoFromTuneval(x.tuner.TuneVal), 2); }},
      {"mode held: bypass to CL",
       4,
       1,
       true,
       tune(3, 4, 3),
       4,
       {kLinkTuneVal},
       [](Works& x, R&) { EXPECT_EQ(x.tuner.TuneMode, 1); }},
      {"mode held: not during a search",
       4,
       1,
       true,
       [](Works& x, R&) {
         // AutoTuneRun is set after ReadTnePar, so only the search refuses the mode change and
         // TuneMode stays 1.
         x.tuner.TuneVal = MakeTuneValue(3, 4, 1);
         ReadTnePar(x);
         x.tuner.AutoTuneRun = 1;
       },
       4,
       {},
       [](Works& x, R&) { EXPECT_EQ(x.tuner.TuneMode, 1); }},
      {"down L", 4, 2, false, tune(9, 5, 1), 4, {kLinkTuneVal}, steps(9, 4)},
      {"down L at 0", 4, 2, true, tune(9, 0, 1), 4, {}, steps(9, 0)},
      {"up L", 4, 3, true, tune(9, 5, 1), 4, {kLinkTuneVal}, steps(9, 6)},
      {"up L at 511", 4, 3, false, tune(9, 511, 1), 4, {}, steps(9, 511)},
      {"down C", 4, 4, false, tune(9, 5, 2), 4, {kLinkTuneVal}, steps(8, 5)},
      {"down C at 0", 4, 4, false, tune(0, 5, 2), 4, {}, steps(0, 5)},
      {"up C", 4, 5, true, tune(510, 5, 2), 4, {kLinkTuneVal}, steps(511, 5)},
      {"up C at 511", 4, 5, true, tune(511, 5, 2), 4, {}, steps(511, 5)},
      {"test carrier on",
       4,
       6,
       false,
       nothing,
       4,
       {},
       [](Works& x, R&) {
         // The carrier starts as pending plus carrier, and button 5's caption turns to StopTX.
         EXPECT_EQ(x.trx.TxTestFlags, kTxTestPending | kTxTestCarrier);
         EXPECT_EQ(caption(x, kScreenManualTune, 5, 0), "StopTX");
       }},
      {"test carrier on, coax RX+TX: input antenna 0 first",
       4,
       6,
       true,
       [](Works& x, R&) {
         // With the coax RX+TX flag, the input antenna first goes to 0: its state is queued and
         // kTxTestAntennaQueued joins the test flags.
         x.meas.stFlags1 = kSt1CoaxRxTx;
         x.op.AntennaIn = 1;
       },
       4,
       {kLinkInputAntenna},
       [](Works& x, R&) {
         EXPECT_EQ(x.op.AntennaIn, 0);
         EXPECT_EQ(x.trx.TxTestFlags, kTxTestPending | kTxTestCarrier | kTxTestAntennaQueued);
       }},
      {"test carrier off",
       4,
       6,
       false,
       [](Works& x, R&) {
         // All carrier and antenna bits are set, so the check proves that stopping leaves only the
         // pending bit.
         x.trx.TxTestFlags = kTxTestCarrier | kTxTestAntennaQueued | kTxTestAntennaConfirmed;
       },
       4,
       {},
       [](Works& x, R&) {
         EXPECT_EQ(x.trx.TxTestFlags, kTxTestPending);
         EXPECT_EQ(caption(x, kScreenManualTune, 5, 0), "StartTX");
       }},
      {"retry: amplifier link", 5, 5, false, failedOn(1), 5, {}, after(-1, "L", '1', '1', '1')},
      {"retry: FT-817 link", 5, 5, false, failedOn(2), 5, {}, after(-1, "S", '1', '1', '1')},
      {"retry: transceiver link", 5, 5, false, failedOn(3), 5, {}, after(-1, "R", '1', '1', '1')},
      {"retry: spectrum receiver", 5, 5, false, failedOn(5), 5, {}, after(-1, "F", '1', '1', '1')},
      {"retry: nothing to retry", 5, 5, false, failedOn(4), 5, {}, after(4, "", '1', '1', '1')},
      {"cancel: amplifier link starts again",
       5,
       6,
       false,
       failedOn(1),
       5,
       {},
       after(-1, "L", '1', '1', '1')},
      {"cancel: FT-817 link off", 5, 6, false, failedOn(2), 5, {}, after(-1, "", '1', '0', '1')},
      {"cancel: transceiver link off",
       5,
       6,
       false,
       failedOn(3),
       5,
       {},
       after(-1, "", '0', '1', '1')},
      {"cancel: spectrum receiver off",
       5,
       6,
       true,
       failedOn(5),
       5,
       {},
       after(-1, "", '1', '1', '0')},
      {"status back",
       14,
       1,
       false,
       [](Works& x, R&) { x.ui.overlayFlags = kOverlayStatus; },
       0,
       {},
       [](Works& x, R&) { EXPECT_EQ(x.ui.overlayFlags, 0); }},
      {"status held: power off",
       14,
       1,
       true,
       nothing,
       14,
       {},
       [](Works& x, R&) { EXPECT_EQ(x.ui.shutdownState, kShutdownRequested); }},
      {"status: service bands need the service mode",
       14,
       3,
       false,
       nothing,
       14,
       {},
       [](Works&, R& r) { EXPECT_FALSE(r.exists(AntennaFileName(1))); }},
      {"status: service bands stand-by",
       14,
       3,
       false,
       [](Works& x, R&) {
         // In service mode, key 3 writes the bank 1 file, sets the row's AmpEnable to 0 and queues
         // the tune bypass. The case before shows that without service mode no file is written.
         x.input.serviceMode = 1;
         x.station.tabAntennaNum = 1;
         x.station.tabAntenna[0] = {"20m", 14000000, 14350000, 1, 2, 1, 1, 1.0f};
       },
       14,
       {kLinkTuneBypass},
       [](Works& x, R& r) {
         EXPECT_TRUE(r.exists(AntennaFileName(1)));
         EXPECT_EQ(x.station.tabAntenna[0].AmpEnable, 0);
       }},
      {"status: service bands 5 dB",
       14,
       4,
       false,
       [](Works& x, R&) {
         // With attWanted 1, key 4 queues the attenuator and then the tune bypass, and the row's
         // Att becomes 3.
         x.input.serviceMode = 1;
         x.op.attWanted = 1;
       },
       14,
       {kLinkAttenuator, kLinkTuneBypass},
       [](Works& x, R&) { EXPECT_EQ(x.station.tabAntenna[0].Att, 3); }},
      {"status: service bands 0 dB",
       14,
       5,
       false,
       [](Works& x, R&) {
         // With antenna 1, key 5 queues the antenna and then the tune bypass, and the row's Att
         // becomes 0.
         x.input.serviceMode = 1;
         x.op.antennaIdx = 1;
       },
       14,
       {kLinkAntenna, kLinkTuneBypass},
       [](Works& x, R&) { EXPECT_EQ(x.station.tabAntenna[0].Att, 0); }},
  };
  for (const Case& c : cases) run(c);
}

TEST(MainKeys, BandTablePage) {
  // Four rows in the station table, with the chosen row selected.
  auto rows = [](int row) {
    return [=](Works& x, R&) {
      x.station.tabAntennaNum = 4;
      x.panel.antennaRow = row;
    };
  };
  // Only the selected row is checked, for the wrapping cases below: up from 0 goes to 3 and down
  // from 3 goes to 0.
  auto row = [](int expected) {
    return [=](Works& x, R&) { EXPECT_EQ(x.panel.antennaRow, expected); };
  };
  const Case cases[] = {
      {"back",
       6,
       1,
       false,
       [](Works& x, R&) { x.ui.overlayFlags = kOverlayBandTable; },
       0,
       {},
       [](Works& x, R&) { EXPECT_EQ(x.ui.overlayFlags, 0); }},
      {"held: power off",
       6,
       1,
       true,
       nothing,
       6,
       {},
       [](Works& x, R&) { EXPECT_EQ(x.ui.shutdownState, kShutdownRequested); }},
      {"interface: the next one, saved in the bank",
       6,
       2,
       false,
       [](Works& x, R&) { x.op.ModeWorkIdx = 2; },
       6,
       {kLinkGeneralSet},
       [](Works& x, R& r) {
         // From interface 2 the index wraps to 0, the general set state is queued and the bank 1
         // file is written.
         EXPECT_EQ(x.op.ModeWorkIdx, 0);
         EXPECT_TRUE(r.exists(AntennaFileName(1)));
       }},
      {"row up wraps to the last", 6, 3, false, rows(0), 6, {}, row(3)},
      {"row down wraps to the first", 6, 4, false, rows(3), 6, {}, row(0)},
      {"row up", 6, 3, true, rows(2), 6, {}, row(1)},
      {"utilities", 6, 5, false, nothing, 9, {}, nothing},
      {"enter edits the row from its first field",
       6,
       6,
       false,
       [](Works& x, R&) { x.panel.antennaField = 3; },
       7,
       {},
       [](Works& x, R&) { EXPECT_EQ(x.panel.antennaField, 0); }},
  };
  for (const Case& c : cases) run(c);
}

// The steps around every event, on any screen.
TEST(KeyDispatch, StepsAroundEveryEvent) {
  // Steps pass raw flags instead of isLong, and repeat is DecodeTasto's return value: 1 for a held
  // key that should repeat, 0 otherwise.
  struct Step {
    const char* name;
    std::function<void(Works&)> start;
    int screen, key, flags;
    int next, repeat;
    std::function<void(Works&)> check;
  };
  // A no-op start or check for steps that test only the screen and the return value.
  auto none = [](Works&) {};
  const Step steps[] = {
      {"ignored during the power-off", [](Works& x) { x.ui.shutdownState = 1; }, 0, 4, 0, 0, 0,
       none},
      {"the key that wakes the screen does nothing else", [](Works& x) { x.ui.saverActive = 1; }, 3,
       4, 0, 0, 0, [](Works& x) { EXPECT_EQ(x.ui.saverActive, 0); }},
      {"locked and second-function messages end with the key",
       [](Works& x) { x.ui.MessageFlags = kMsgLocked | kMsgSecondFunction | kMsgBypassActive; }, 0,
       4, 0, 3, 0, [](Works& x) { EXPECT_EQ(x.ui.MessageFlags, kMsgBypassActive); }},
      {"the menu screens' rows", none, 1, 1, 0, 0, 0, none},
      {"a held value key repeats", [](Works& x) { x.menu.menuItem = 7; }, 2, 5, 0x10, 2, 1, none},
      {"a held inductor key repeats", none, 4, 3, 0x04, 4, 1,
       [](Works& x) { EXPECT_EQ(x.tuner.TuneL, 1); }},
      {"its short press does not", none, 4, 3, 0, 4, 0, none},
      {"no key 7", none, 0, 7, 0, 0, 0, none},
      {"no key 0", none, 0, 0, 0, 0, 0, none},
      {"no screen 17", none, 17, 1, 0, 17, 0, none},
      {"the confirmation has no key 1", none, 16, 1, 0, 16, 0, none},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    testing_support::FreshWorks fresh;
    Works& x = fresh.w;
    prepare(x);
    s.start(x);
    x.ui.currentScreen = s.screen;
    // A held value key on screen 2 (flags 0x10) and a held inductor key on screen 4 (flags 0x04)
    // return 1; the inductor key also steps TuneL from 0 to 1 at once. Unknown keys (0, 7), screen
    // 17, a key during power-off and the key that only wakes the screen all return 0 and leave the
    // screen where it is.
    EXPECT_EQ(DecodeTasto(x, s.key, s.flags), s.repeat);
    EXPECT_EQ(x.ui.currentScreen, s.next);
    s.check(x);
  }
}

TEST(KeyDispatch, EveryScreenHasItsRowsInOneOfTheTwoTables) {
  // Screens 0 to 16 must give a row for each of the six keys, and at least one of those rows must
  // have a handler.
  for (int screen = 0; screen <= 16; ++screen) {
    bool any = false;
    for (int key = 1; key <= 6; ++key) {
      const KeyRow* row = FindScreenKey(screen, key);
      // ASSERT ends the test at the first missing row, since the next line would read through a
      // null pointer.
      ASSERT_NE(row, nullptr) << screen;
      // A row counts if it has a handler for either the short or the long press.
      any = any || row->shortPress != nullptr || row->longPress != nullptr;
    }
    EXPECT_TRUE(any) << screen;
  }
  // The two tables share no screen.
  for (int i = 0; i < kMainScreenKeyCount; ++i)
    EXPECT_EQ(FindMenuKey(kMainScreenKeys[i].screen, 1), nullptr) << kMainScreenKeys[i].screen;
}

}  // namespace

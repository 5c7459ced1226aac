// The service entries of the settings menu: use mode, updates, power-off,
// factory default and complete reset, the filter pages, the pass phrase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/command_ring.h"
#include "core/works.h"
#include "protection/errors.h"
#include "support/fresh_works.h"
#include "system/update.h"
#include "ui/key_dispatch.h"
#include "ui/menu.h"
#include "ui/menu_catalogue.h"
#include "ui/menu_page.h"
#include "ui/menu_service.h"
#include "ui/pass_phrase.h"

namespace {

// Drives the service entries of the settings menu through ModifyParameter on a fresh Works. Each
// test then checks the flags, queued link commands, traces, shell commands and setup-file text
// that a press leaves behind. The fixture clears the shared Calls counters and replaces three
// Services hooks with lambdas that only count, so the tests see whether the remote group was
// started or stopped without running it. find scans the catalogue up to and including
// kMenuFileLoadEntry and returns -1 for an unknown label. enter sets menuItem from find and
// presses kMenuEnter, so a misspelt label selects index -1.
int find(const char* label) {
  for (int i = 0; i <= kMenuFileLoadEntry; ++i)
    if (std::string(menuPar[i].label) == label) return i;
  return -1;
}

// What the services saw, for the test that replaced them.
struct Calls {
  // The lambdas in SetUp capture nothing, so they can only reach these counters through the global
  // below.
  int socket = 0, commRemote = 0, exitRemote = 0;
};
Calls calls;

class MenuService : public testing::Test, public testing_support::FreshWorks {
 protected:
  void SetUp() override {
    // Cleared first so counts from an earlier test never carry into this one.
    calls = {};
    InitMenuKelo(w);
    w.errors.ErrInhibit = 0;  // the board has answered
    Services& t = w.services;
    t.StartThreadSoket = [](Works&) { ++calls.socket; };
    t.StartThreadCommRemote = [](Works&) { ++calls.commRemote; };
    t.ExitThreadRemote = [](Works&) { ++calls.exitRemote; };
  }
  int enter(const char* label) {
    w.menu.menuItem = find(label);
    return ModifyParameter(w, kMenuEnter);
  }
  // Returns a copy of the phrase taken while PassphraseLock is held.
  std::string passphrase() {
    std::lock_guard<std::mutex> lock(w.remote.PassphraseLock);
    return w.remote.Passphrase;
  }
};

// Entering Use Mode with remoteMode 1 switches WebSocket from '0' to '1' and starts both the
// socket and comm groups. With remoteMode 0 it stops the remote group instead. Each branch leaves
// its own value in tempflag_processextREMLOCOFF.
TEST_F(MenuService, UseModeStartsOrStopsTheRemoteGroupAndTellsTheFrontPanel) {
  w.remote.remoteMode = 1;
  w.setup->WebSocket = '0';
  enter("Use Mode");
  EXPECT_EQ(w.setup->WebSocket, '1');
  EXPECT_EQ(calls.socket, 1);
  EXPECT_EQ(calls.commRemote, 1);
  EXPECT_EQ(w.input.tempflag_processextREMLOCOFF, 0x95);

  enter("Use Mode");  // the server runs already
  // The socket counter stays at 1 because WebSocket is already '1'; only the comm group is started
  // a second time.
  EXPECT_EQ(calls.socket, 1);
  EXPECT_EQ(calls.commRemote, 2);

  w.remote.remoteMode = 0;
  enter("Use Mode");
  EXPECT_EQ(calls.exitRemote, 1);
  EXPECT_EQ(w.input.tempflag_processextREMLOCOFF, 0xA5);
}

// Up and Down on Use Mode do not step a stored value but probe the remote path. From 1, Up drops
// to 0. Down with EnableFFT '1' brings it back to 1.
TEST_F(MenuService, RemoteProbeGoesLocalOrChecksTheTransceiver) {
  w.menu.menuItem = find("Use Mode");
  w.remote.remoteMode = 1;
  ModifyParameter(w, kMenuUp);
  EXPECT_EQ(w.remote.remoteMode, 0);

  w.setup->EnableFFT = '1';
  ModifyParameter(w, kMenuDown);
  EXPECT_EQ(w.remote.remoteMode, 1);

  // Nothing on the bench's USB: the probe fails and names the causes.
  w.remote.remoteMode = 0;
  w.setup->EnableFFT = '0';
  w.setup->EnableRixLink = '0';
  ModifyParameter(w, kMenuUp);
  EXPECT_EQ(w.remote.remoteMode, 0);
  EXPECT_EQ(w.remote.RemoteBlocked, 1);
  // One error per cause is expected, and the code is streamed so a failure names the missing one.
  for (int code : {kErrRemoteUsb, kErrAudioMissing, kErrRixMode})
    EXPECT_EQ(ExistError(w, code), 1) << code;
  EXPECT_TRUE(traced("Remote ERROR!\n"));
}

// While kSt2Transmit is set, nothing is queued and kMsgLocked is raised. Once it clears, the ring
// holds exactly one kLinkBoardReset, kUpdFirmwareStarted is set and the screen returns to
// kScreenMain.
TEST_F(MenuService, FirmwareUpdateArmsTheBoardResetUnlessTransmitting) {
  w.sys.updFlags = kUpdFirmwareArmed;
  w.meas.stFlags2 = kSt2Transmit;
  w.ui.currentScreen = kScreenValueEdit;
  enter("Firmware Update");
  EXPECT_EQ(CmdRingCount(w), 0);
  EXPECT_NE(w.ui.MessageFlags & kMsgLocked, 0);

  w.meas.stFlags2 = 0;
  enter("Firmware Update");
  EXPECT_EQ(CmdRingSnapshot(w), std::vector<int32_t>{kLinkBoardReset});
  EXPECT_NE(w.sys.updFlags & kUpdFirmwareStarted, 0);
  EXPECT_EQ(w.ui.currentScreen, kScreenMain);
  EXPECT_TRUE(traced("Start AGGFW\n"));

  w.sys.updFlags = kUpdFirmwareStarted;  // disarmed: the started mark goes
  enter("Firmware Update");
  EXPECT_EQ(w.sys.updFlags, 0);
}

// Without kUpdSoftwareArmed the press only clears kMsgSoftwareUpdate. Armed but with kSt4WakeUp it
// still refuses. The start trace appears only when both conditions clear.
TEST_F(MenuService, SoftwareUpdateRunsOnlyWhenArmedAndNotTransmitting) {
  constexpr const char* kStarted = "Start AGG UI...";
  w.sys.updateAvailable = 1;
  w.ui.MessageFlags = kMsgSoftwareUpdate;
  enter("Software Update (UI)");
  EXPECT_FALSE(traced(kStarted));
  EXPECT_EQ(w.ui.MessageFlags & kMsgSoftwareUpdate, 0);

  w.sys.updFlags = kUpdSoftwareArmed;
  w.meas.stFlags4 = kSt4WakeUp;
  enter("Software Update (UI)");
  EXPECT_FALSE(traced(kStarted));

  w.meas.stFlags4 = 0;
  enter("Software Update (UI)");
  EXPECT_TRUE(traced(kStarted));
}

TEST_F(MenuService, TheUpdateVerdictStaysUntilTheOperatorLeavesTheList) {
  // The script exits with status 0, yet the shown verdict carries the 14 from the ERR line, so the
  // error number is taken from the output text rather than from the exit status.
  root.platform().answer(kGetpackScript, [](const std::string&) {
    return plat::ShellResult{0, "disk full\nZARNE ERR 14\n"};
  });
  w.sys.updateAvailable = 1;
  w.sys.updFlags = kUpdSoftwareArmed;
  enter("Software Update (UI)");
  EXPECT_EQ(MenuStatusLines(w), std::vector<std::string>{"Update UI error 14 "});
  // Still armed: BACK stays on the list, the verdict with it.
  w.ui.currentScreen = kScreenSettings;
  DecodeTasto(w, 1, 0);
  EXPECT_EQ(w.ui.currentScreen, kScreenSettings);
  EXPECT_EQ(MenuStatusLines(w), std::vector<std::string>{"Update UI error 14 "});
  // Disarmed, BACK leaves the list and clears it.
  w.sys.updFlags = 0;
  // With updFlags cleared, the same BACK press now leaves for kScreenMain and the status lines
  // empty.
  DecodeTasto(w, 1, 0);
  EXPECT_EQ(w.ui.currentScreen, kScreenMain);
  EXPECT_TRUE(MenuStatusLines(w).empty());
}

// With powerOffArm at 0 the flag stays 0; once armed, the press writes the power-off value.
TEST_F(MenuService, TurnOffHardwareSendsThePowerOffOnlyWhenArmed) {
  enter("Turn Off Hardware");
  EXPECT_EQ(w.input.tempflag_processextREMLOCOFF, 0);
  w.menu.powerOffArm = 1;
  enter("Turn Off Hardware");
  EXPECT_EQ(w.input.tempflag_processextREMLOCOFF, 0x85);
}

TEST_F(MenuService, FilterEntriesOpenAndCloseTheirPages) {
  w.menu.filterEdit = 1;
  enter("Rx Filters Settings");
  EXPECT_EQ(w.ui.overlayFlags, kOverlayFilterTable);
  // statusB is the image the filter table page shows; on close the test only checks it has gone.
  EXPECT_STREQ(w.ui.imageName, "statusB");
  w.menu.filterEdit = 0;
  enter("Rx Filters Settings");
  EXPECT_EQ(w.ui.overlayFlags, 0);
  EXPECT_STRNE(w.ui.imageName, "statusB");  // the view's own picture again

  // One file under /mnt gives a count of 1. The hidden Load File entry is selected by its index
  // with fileLoad set.
  root.write("/mnt/a.txt", "1 2 1\n");
  w.menu.menuItem = kMenuFileLoadEntry;
  w.menu.fileLoad = 1;
  ModifyParameter(w, kMenuEnter);
  EXPECT_EQ(w.ui.overlayFlags, kOverlayFilterFile);
  EXPECT_EQ(w.panel.usbFileCount, 1);
}

// Requires seven characters, the first 'A', all letters or digits. Taking each character as
// unsigned char keeps isalnum defined for any byte.
bool wellFormed(const std::string& p) {
  return p.size() == 7 && p[0] == 'A' &&
         std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

TEST_F(MenuService, FactoryDefaultGivesANewPassPhraseThatIsNeverLogged) {
  copyText(w.remote.Passphrase, "old-secret");
  w.thermal.FANmode = 1;
  // Of the four raised errors, only kErrHighSwr must survive the default.
  for (int code : {kErrTemp1Recovered, kErrTemp1Alarm, kErrTemp2Alarm, kErrHighSwr})
    AddErrore(w, code);
  w.menu.defaultArm = 1;
  enter("Factory Default");

  std::string p = passphrase();
  EXPECT_TRUE(wellFormed(p)) << p;
  EXPECT_EQ(w.menu.defaultArm, 0);
  EXPECT_EQ(w.thermal.FANmode, 0);
  // The new phrase must reach setup.txt but appear in neither the trace nor the log.
  EXPECT_NE(root.read("/opt/set/setup.txt").find("Passphrase: " + p + "\n"), std::string::npos);
  EXPECT_FALSE(traced(p));
  EXPECT_FALSE(logged(p));
  EXPECT_EQ(ErrorListSnapshot(w), std::vector<int32_t>{kErrHighSwr});
  EXPECT_EQ(w.op.bankLoaded, kBandApplyAgain);
  std::vector<int32_t> ring = CmdRingSnapshot(w);
  ASSERT_FALSE(ring.empty());
  // kLinkVersion at the front shows the start-up sequence was queued again after the default.
  EXPECT_EQ(ring.front(), kLinkVersion);  // the start-up commands again

  // A second default gives another pass phrase.
  w.menu.defaultArm = 1;
  enter("Factory Default");
  EXPECT_TRUE(wellFormed(passphrase()));
  EXPECT_NE(passphrase(), p);
}

// With defaultArm left at 0, the press leaves the phrase untouched.
TEST_F(MenuService, FactoryDefaultDoesNothingUnlessArmed) {
  copyText(w.remote.Passphrase, "kept");
  enter("Factory Default");
  EXPECT_EQ(passphrase(), "kept");
}

TEST_F(MenuService, NewPassPhrasesUseTheWholeSetOfLettersAndDigits) {
  std::string seen;
  for (int i = 0; i < 200; ++i) {
    std::string p;
    ASSERT_TRUE(MakePassphrase(p));
    ASSERT_TRUE(wellFormed(p)) << p;
    // The leading 'A' is fixed, so only the other six characters are pooled. 200 phrases give 1200
    // characters, among which all 62 letters and digits must turn up.
    seen += p.substr(1);
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen.size(), 62u);
}

// With advDefaultArm set, the press sets shutdownState to 3, queues kLinkBoardReset last, runs
// /sbin/reboot through the platform and leaves a fresh well-formed phrase.
TEST_F(MenuService, CompleteResetRebootsThroughTheShell) {
  w.menu.advDefaultArm = 1;
  enter("Advanced Default");
  EXPECT_EQ(w.ui.shutdownState, 3);
  EXPECT_TRUE(traced("Init Clompete file setup + Var!\n"));
  std::vector<int32_t> ring = CmdRingSnapshot(w);
  EXPECT_EQ(ring.back(), kLinkBoardReset);
  std::vector<std::string> cmds = root.platform().commands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "/sbin/reboot"), cmds.end());
  EXPECT_TRUE(wellFormed(passphrase()));
}

TEST_F(MenuService, RemoteServiceOpensTheShellWhenOn) {
  // With updFlags clear the shell is not opened; kUpdRemoteService must be set first.
  enter("Remote Service");
  EXPECT_FALSE(traced("Start REMOTE SRV\n"));
  w.sys.updFlags = kUpdRemoteService;
  enter("Remote Service");
  EXPECT_TRUE(traced("Start REMOTE SRV\n"));
  std::vector<std::string> cmds = root.platform().commands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "/opt/sshshell"), cmds.end());
}

// The pass phrase editor: each case starts from "Ab9" with the cursor at
// `cursor` and presses the keys in order.
TEST_F(MenuService, PassPhraseEditorStepsMovesAndAdds) {
  // cursor is where editing starts, keys are pressed in order, and result and cursorAfter are the
  // phrase and cursor expected afterwards.
  struct Case {
    int cursor;
    std::vector<int> keys;
    const char* result;
    int cursorAfter;
  } cases[] = {
      {0, {kMenuUp}, "Bb9", 0},
      {0, {kMenuDown}, "9b9", 0},
      {2, {kMenuUp}, "AbA", 2},  // 9 wraps to A
      {1, {kMenuDown}, "Aa9", 1},
      {0, {kMenuLeft}, "Ab9", 3},  // the place to add a character
      {3, {kMenuUp}, "Ab9A", 3},
      {3, {kMenuRight}, "Ab9", 0},
      {2, {kMenuRight, kMenuUp}, "Ab9A", 3},
      {99, {kMenuUp}, "Ab9A", 3},  // a cursor out of range comes back
  };
  w.ui.currentScreen = kScreenValueEdit;
  w.menu.menuItem = find("Remote Password");
  // Traced from "Ab9": Up on 'A' gives 'B', Down on 'A' wraps to '9', and Down on 'b' gives 'a'.
  // Left from 0 jumps to 3, the length, which is the add position. Up there appends 'A', and Right
  // from 3 wraps to 0. A cursor of 99 is pulled back to 3.
  for (const Case& c : cases) {
    copyText(w.remote.Passphrase, "Ab9");
    w.menu.passCursor = c.cursor;
    // Every editing key returns 1, asking for an immediate redraw.
    for (int k : c.keys) EXPECT_EQ(ModifyParameter(w, k), 1);
    EXPECT_EQ(passphrase(), c.result) << c.cursor;
    EXPECT_EQ(w.menu.passCursor, c.cursorAfter) << c.cursor;
  }
  // Enter returns 0 and saves the last case's phrase, "Ab9A", to setup.txt without logging it.
  EXPECT_EQ(ModifyParameter(w, kMenuEnter), 0);
  EXPECT_NE(root.read("/opt/set/setup.txt").find("Passphrase: Ab9A\n"), std::string::npos);
  EXPECT_FALSE(logged("Ab9A"));
}

TEST_F(MenuService, PassPhraseStopsGrowingAtItsMaximum) {
  w.ui.currentScreen = kScreenValueEdit;
  w.menu.menuItem = find("Remote Password");
  copyText(w.remote.Passphrase, "");
  // Each round adds a character at the add position and moves past it. Running kPassphraseMax + 5
  // rounds pushes five past the limit, and the length must stop at kPassphraseMax.
  for (size_t i = 0; i < kPassphraseMax + 5; ++i) {
    ModifyParameter(w, kMenuUp);
    ModifyParameter(w, kMenuRight);
  }
  EXPECT_EQ(passphrase().size(), kPassphraseMax);
}

}  // namespace

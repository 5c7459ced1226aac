// The texts of the menu page and the table pages: band cells, the message
// lines in their order, the information bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/works.h"
#include "support/fresh_works.h"
#include "ui/menu_page.h"
#include "ui/table_pages.h"

namespace {

// Power below 0.1 shows "---", and any other power shows one decimal, so 0.199 gives "0.2".
// Antennas show in hex, 0xb as "b". Atu 1 shows "Off". Att 4 and the out-of-table 200 both show
// "StdBy". With the amplifier off, Att shows "---" and the amplifier shows "Off (StdBy)".
TEST(BandRowCells, PowerAttenuatorAndTunerColumns) {
  struct Case {
    float pwrIn;
    uint8_t ampEnable, att, atu, ant;
    const char *pwr, *attText, *amp, *antText, *atuText;
  } cases[] = {
      {0.05f, 1, 0, 0, 1, "---", "0", "On", "1", "On"},
      {0.1f, 1, 3, 1, 2, "0.1", "5", "On", "2", "Off"},
      {0.199f, 0, 2, 2, 0xb, "0.2", "---", "Off (StdBy)", "b", "On"},
      {12.0f, 1, 4, 0, 3, "12.0", "StdBy", "On", "3", "On"},
      {5.0f, 1, 200, 0, 3, "5.0", "StdBy", "On", "3", "On"},  // a level out of the table
      {0.0f, 0, 0, 1, 1, "---", "---", "Off (StdBy)", "1", "Off"},
  };
  for (const Case& c : cases) {
    // BandRow is built in the order name, low, high, ampEnable, ant, atu, att, power.
    BandRow r{"20m", 14000000, 14350000, c.ampEnable, c.ant, c.atu, c.att, c.pwrIn};
    BandRowTexts t = BandRowCells(r);
    EXPECT_EQ(t.cell[0], "20m");
    EXPECT_EQ(t.cell[1], c.pwr) << c.pwrIn;
    EXPECT_EQ(t.cell[2], c.attText) << int(c.att);
    EXPECT_EQ(t.cell[3], c.amp);
    EXPECT_EQ(t.cell[4], c.antText);
    EXPECT_EQ(t.cell[5], c.atuText);
  }
}

class MenuPage : public testing::Test, public testing_support::FreshWorks {};

// Each pair shows which message ranks first: bypass beats waiting, locked beats tune-not-enabled,
// remote-not-started beats locked, and bypass-not-saved beats remote. With no flags, a running
// tune gives the abort hint. 0xff with a tune running gives the second-function text.
TEST_F(MenuPage, MessageLineShowsTheFirstMessageInItsOrder) {
  struct Case {
    int flags;
    int tuneRun;
    const char* text;
  } cases[] = {
      {0, 0, ""},
      {0, 1, "Press Tune Key to abort"},
      {kMsgTuneWaitDrive, 1, "Waiting for Tune..."},
      {kMsgBypassActive | kMsgTuneWaitDrive, 0, "ByPass active."},
      {kMsgLocked | kMsgTuneNotEnabled, 0, "Locked operation."},
      {kMsgSoftwareUpdate, 0, ""},  // on its own line
      {kMsgRemoteNotStarted | kMsgLocked, 0,
       "Set to Local Mode: Remote not started. Verify connections."},
      {kMsgBypassNotSaved | kMsgRemoteNotStarted, 0, "ATU ByPass not saved!"},
      {0xff, 1, "Entering second function..."},
  };
  for (const Case& c : cases) {
    w.ui.MessageFlags = c.flags;
    w.tuner.AutoTuneRun = static_cast<uint8_t>(c.tuneRun);
    EXPECT_EQ(MenuMessageLine(w), c.text) << c.flags;
  }
}

// One or two lines are returned, shutdown first. States 1 and 2 ask for the button to be released,
// and state 3 shows "Shut Down...". The update line depends on updateAvailable and updResult.
TEST_F(MenuPage, StatusLineForPowerOffAndSoftwareUpdate) {
  struct Case {
    int shutdown, msg, upd, available, result;
    std::vector<std::string> text;
  } cases[] = {
      {0, 0, 0, 0, 0, {}},
      {1, 0, 0, 0, 0, {"Release Button to Shut Down"}},
      // Both lines, in the order they are drawn.
      {2,
       kMsgSoftwareUpdate,
       0,
       1,
       0,
       {"Release Button to Shut Down", "Update UI in progress: Wait for reset (max 5 min)"}},
      {3, 0, 0, 0, 0, {"Shut Down..."}},
      {0, kMsgSoftwareUpdate, 0, 1, 0, {"Update UI in progress: Wait for reset (max 5 min)"}},
      {0, kMsgSoftwareUpdate, 0, 1, 7, {"Update UI error 7 "}},
      {0, kMsgSoftwareUpdate, 0, 2, 0, {"UI update: please first update the FW version at 1.12"}},
      {0, kMsgSoftwareUpdate, 0, 0, 0, {"UI is running last version"}},
      {0, kMsgSoftwareUpdate, kUpdRemoteService, 0, 3, {"Update UI error 3 "}},
  };
  // These two fields supply the "1.12" in the line that asks for the firmware to be updated first.
  w.sys.boardNewMajor = 1;
  w.sys.boardNewMinor = 12;
  for (const Case& c : cases) {
    w.ui.shutdownState = c.shutdown;
    w.ui.MessageFlags = c.msg;
    w.sys.updFlags = static_cast<uint8_t>(c.upd);
    w.sys.updateAvailable = static_cast<uint8_t>(c.available);
    w.sys.updResult = c.result;
    EXPECT_EQ(MenuStatusLines(w), c.text) << c.shutdown << " " << c.available << " " << c.result;
  }
}

TEST_F(MenuPage, InformationBarTexts) {
  {
    // The rows are written under tabAntennaLock, the lock the drawing code reads them with.
    std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
    w.station.tabAntenna[0] = {"20m", 14000000, 14350000, 1, 1, 0, 0, 1.0f};
    w.station.tabAntenna[1] = {"20mB", 14100000, 14200000, 1, 1, 0, 0, 1.0f};
    w.station.tabAntennaNum = 2;
  }
  w.op.ModeWorkIdx = 2;
  // 14150000 lies in both rows, and the band shown is 20mB, the later row.
  w.op.Frequency = 14150000;
  w.op.ampBypass = 0;
  // attWanted 2 is shown as "Att 3dB", antennaIdx 1 as "Ant 2", and TuneBypass as "Atu: ByP".
  w.op.attWanted = 2;
  w.op.antennaIdx = 1;
  w.op.TuneBypass = 1;
  // Remote mode shows "Remote", and RemoteBlocked turns it red.
  w.remote.remoteMode = 1;
  w.remote.RemoteBlocked = 1;
  w.meas.stFlags1 = kSt1CoaxRxTx;
  // TempMode 1 converts to Fahrenheit, so 100.0 becomes 212.0. The 12 bytes compared are
  // "PA1:212.0", the two-byte UTF-8 degree sign and "F".
  w.thermal.TempMode = 1;
  w.meas.Temp1 = 100.0f;
  InfoBarTexts t = InfoBar(w);
  EXPECT_EQ(t.top[0], " FT-817");
  EXPECT_EQ(t.top[1], "Coax:RX+TX");
  EXPECT_EQ(t.top[2], "Band:20mB");  // the last band that holds the frequency
  EXPECT_EQ(t.top[3], "Att 3dB");
  EXPECT_EQ(t.top[4], "Ant 2");
  EXPECT_EQ(t.top[5], "Atu: ByP");
  EXPECT_EQ(t.top[6], "Remote");
  EXPECT_TRUE(t.remoteRed);
  EXPECT_EQ(t.bottom[0].substr(0, 12),
            "PA1:212.0\xC2\xB0"
            "F");

  // At 27 MHz, outside both rows and with the amplifier bypassed, the band cell shows "NOPA" and
  // Att shows "StdBy".
  w.op.Frequency = 27000000;
  w.op.ampBypass = 1;
  w.op.ModeWorkIdx = 9;  // out of the table: no name
  w.remote.remoteMode = 0;
  t = InfoBar(w);
  EXPECT_EQ(t.top[0], "");
  EXPECT_EQ(t.top[2], "NOPA");
  EXPECT_EQ(t.top[3], "Att StdBy");
  EXPECT_EQ(t.top[6], "Local");
  EXPECT_FALSE(t.remoteRed);
  // The same settings at 50 MHz give "Band:---" instead.
  w.op.Frequency = 50000000;
  EXPECT_EQ(InfoBar(w).top[2], "Band:---");
}

}  // namespace

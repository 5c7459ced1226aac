// The keys of the settings, band and filter screens, driven through the key
// table: screen, key, short or long, starting state -> next screen, changed
// fields, queued link states, files written.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/command_ring.h"
#include "core/works.h"
#include "station/band_table.h"
#include "station/filter_table.h"
#include "support/fresh_works.h"
#include "tuner/tune_memory.h"
#include "tuner/tune_value.h"
#include "ui/key_table_menu.h"
#include "ui/menu.h"

namespace {

class MenuKeys : public testing::Test, public testing_support::FreshWorks {
 protected:
  void SetUp() override {
    // The menu state is initialised before the two bank fields below are set. The table test
    // repeats these same three steps for each of its cases.
    InitMenuKelo(w);
    // The wrap cases depend on this bound of 3. The save bank goes from 2 to 0, and the reset bank
    // goes from 2 to 3 and from 3 back to 0.
    w.op.MAXbank = 3;
    w.op.NumBanco = 1;
  }
  // Presses `key` on `screen`; returns the repeat request.
  int press(int screen, int key, bool isLong = false) {
    // The screen is forced before each press, so one call never depends on the screen the previous
    // key left behind.
    w.ui.currentScreen = screen;
    // -1 cannot be a result, so any other value after the call shows that DecodeMenuKey wrote
    // repeat.
    int repeat = -1;
    // A long press passes a mask with bit key-1 set, and a short press passes 0. For example, a
    // long key 5 gives 1 << 4 = 16. The screen number goes into the failure message.
    EXPECT_TRUE(DecodeMenuKey(w, key, isLong ? 1 << (key - 1) : 0, repeat)) << screen;
    return repeat;
  }
};

// Each row names its case for SCOPED_TRACE and gives the screen and key pressed. `start` prepares
// the Works and files, `next` is the screen expected after the key, and `check` inspects fields
// and files.
struct Case {
  const char* name;
  int screen, key;
  bool isLong;
  std::function<void(Works&, testing_support::TestRoot&)> start;
  int next;
  std::function<void(Works&, testing_support::TestRoot&)> check;
};

// Each case builds its own FreshWorks rather than using the fixture's w. Files written by one case
// (setup.txt, bank files, the filter file) therefore never reach another.
TEST_F(MenuKeys, EveryRowOfTheMenuAndTableScreens) {
  using R = testing_support::TestRoot;
  // Used as `start` when the default state is enough, or as `check` when only the next screen
  // matters.
  auto nothing = [](Works&, R&) {};
  const Case cases[] = {
      {"list back", 1, 1, false, [](Works& x, R&) { x.ui.MessageFlags = kMsgSoftwareUpdate; }, 0,
       [](Works& x, R&) { EXPECT_EQ(x.ui.MessageFlags, 0); }},
      {"list back, update armed", 1, 1, false,
       [](Works& x, R&) { x.sys.updFlags = kUpdSoftwareArmed; }, 1, nothing},
      {"list up wraps", 1, 3, false, [](Works& x, R&) { x.menu.menuItem = 0; }, 1,
       [](Works& x, R&) { EXPECT_EQ(x.menu.menuItem, 32); }},
      {"list down wraps", 1, 4, true, [](Works& x, R&) { x.menu.menuItem = 32; }, 1,
       [](Works& x, R&) { EXPECT_EQ(x.menu.menuItem, 0); }},
      {"list enter", 1, 6, false, nothing, 2, nothing},
      {"edit plus", 2, 5, false,
       [](Works& x, R&) {
         // One plus step on this entry is 10, so 100 becomes 110.
         x.menu.menuItem = 7;
         x.ui.TimerPeakSec = 100;
       },
       2, [](Works& x, R&) { EXPECT_EQ(x.ui.TimerPeakSec, 110); }},
      {"edit minus", 2, 4, true,
       [](Works& x, R&) {
         // The long minus press uses mask 1 << 3 = 8. The step is still 10, so 100 becomes 90.
         x.menu.menuItem = 7;
         x.ui.TimerPeakSec = 100;
       },
       2, [](Works& x, R&) { EXPECT_EQ(x.ui.TimerPeakSec, 90); }},
      {"edit confirm saves", 2, 6, false,
       [](Works& x, R&) {
         x.menu.menuItem = 0;
         // `start` runs after the loop sets MAXbank to 3, so 9 replaces it. The check then finds
         // "MAXbank: 9" in the saved setup file.
         x.op.MAXbank = 9;
       },
       1,
       [](Works&, R& r) {
         EXPECT_NE(r.read("/opt/set/setup.txt").find("MAXbank: 9\n"), std::string::npos);
       }},
      {"edit confirm to filters", 2, 6, false,
       [](Works& x, R&) {
         x.menu.menuItem = 1;
         // With filterEdit set, confirming item 1 opens screen 12 and sets the filter table
         // overlay.
         x.menu.filterEdit = 1;
       },
       12, [](Works& x, R&) { EXPECT_EQ(x.ui.overlayFlags, kOverlayFilterTable); }},
      {"edit confirm to file list", 2, 6, false,
       [](Works& x, R&) {
         x.menu.menuItem = 34;
         // With fileLoad set, confirming item 34 opens the USB file list on screen 15.
         x.menu.fileLoad = 1;
       },
       15, nothing},
      {"edit confirm to band table", 2, 6, false,
       [](Works& x, R&) { x.ui.overlayFlags = kOverlayBandTable; }, 6, nothing},
      {"edit confirm, update armed", 2, 6, false,
       [](Works& x, R&) {
         x.menu.menuItem = 5;
         // While a software update is armed, confirm keeps the value edit screen at 2.
         x.sys.updFlags = kUpdSoftwareArmed;
       },
       2, nothing},
      {"band edit back drops the edits", 7, 1, false,
       [](Works& x, R&) {
         x.panel.antennaField = 2;
         // With no band rows, Back returns to screen 6 and sets antennaField to -1. The screen
         // tests use -1 to mean that no cell is drawn red.
         x.station.tabAntennaNum = 0;
       },
       6, [](Works& x, R&) { EXPECT_EQ(x.panel.antennaField, -1); }},
      {"band field left wraps", 7, 2, false, [](Works& x, R&) { x.panel.antennaField = 0; }, 7,
       [](Works& x, R&) { EXPECT_EQ(x.panel.antennaField, 4); }},
      {"band field right wraps", 7, 3, false, [](Works& x, R&) { x.panel.antennaField = 4; }, 7,
       [](Works& x, R&) { EXPECT_EQ(x.panel.antennaField, 0); }},
      {"band value up", 7, 5, false,
       [](Works& x, R&) {
         x.station.tabAntennaNum = 1;
         // The braces follow BandRow's order: name, low, high, ampEnable, Ant, Atu, Att, power.
         // Field 3 edits Ant, so plus turns 1 into 2.
         x.station.tabAntenna[0] = {"20m", 14000000, 14350000, 1, 1, 0, 0, 1.0f};
         x.panel.antennaRow = 0;
         x.panel.antennaField = 3;
       },
       7, [](Works& x, R&) { EXPECT_EQ(x.station.tabAntenna[0].Ant, 2); }},
      {"band value down", 7, 4, false,
       [](Works& x, R&) {
         x.station.tabAntennaNum = 1;
         // This is the same row with Ant at 2, so minus gives 1.
         x.station.tabAntenna[0] = {"20m", 14000000, 14350000, 1, 2, 0, 0, 1.0f};
         x.panel.antennaRow = 0;
         x.panel.antennaField = 3;
       },
       7, [](Works& x, R&) { EXPECT_EQ(x.station.tabAntenna[0].Ant, 1); }},
      {"band save", 7, 6, false,
       [](Works& x, R&) {
         x.station.tabAntennaNum = 1;
         // The row is saved to the file of the current bank, NumBanco 1, and the screen stays at
         // 7.
         x.station.tabAntenna[0] = {"17m", 18068000, 18168000, 1, 2, 0, 0, 1.0f};
       },
       7,
       [](Works&, R& r) { EXPECT_NE(r.read(AntennaFileName(1)).find("17m"), std::string::npos); }},
      {"save tune escape", 8, 1, false, nothing, 0, nothing},
      {"save bank wraps at the bank count", 8, 2, false, [](Works& x, R&) { x.panel.saveBank = 2; },
       8, [](Works& x, R&) { EXPECT_EQ(x.panel.saveBank, 0); }},
      {"save antenna wraps after 3", 8, 3, false, [](Works& x, R&) { x.panel.saveAntenna = 2; }, 8,
       [](Works& x, R&) { EXPECT_EQ(x.panel.saveAntenna, 0); }},
      {"bypass is not saved", 8, 6, false,
       [](Works& x, R&) {
         // The save key treats this tune value as a bypass. It raises kMsgBypassNotSaved, writes
         // no file for bank 2, antenna 0, and goes to screen 3.
         x.tuner.TuneVal = MakeTuneValue(5, 5, 3);
         x.panel.saveBank = 2;
       },
       3,
       [](Works& x, R& r) {
         EXPECT_NE(x.ui.MessageFlags & kMsgBypassNotSaved, 0);
         EXPECT_FALSE(r.exists(TuneFileName(2, 0)));
       }},
      {"a tune is saved", 8, 6, false,
       [](Works& x, R&) {
         x.tuner.TuneVal = MakeTuneValue(5, 7, 1);
         x.op.Frequency = 14100000;
         // A value that is not a bypass is stored under bank 2, antenna 1, the two save
         // selections.
         x.panel.saveBank = 2;
         x.panel.saveAntenna = 1;
       },
       3, [](Works&, R& r) { EXPECT_TRUE(r.exists(TuneFileName(2, 1))); }},
      {"utilities back", 9, 1, false, nothing, 6, nothing},
      {"utilities copy", 9, 2, false, nothing, 10,
       [](Works& x, R&) { EXPECT_EQ(x.panel.copyOrigin, 1); }},
      {"utilities reset", 9, 3, false, nothing, 11,
       [](Works& x, R&) { EXPECT_EQ(x.panel.resetBank, 1); }},
      {"copy origin wraps", 10, 2, false, [](Works& x, R&) { x.panel.copyOrigin = 2; }, 10,
       [](Works& x, R&) { EXPECT_EQ(x.panel.copyOrigin, 0); }},
      {"copy destination wraps", 10, 3, false, [](Works& x, R&) { x.panel.copyDest = 2; }, 10,
       [](Works& x, R&) { EXPECT_EQ(x.panel.copyDest, 0); }},
      {"copy onto itself is refused", 10, 6, false,
       [](Works& x, R& r) {
         r.write(AntennaFileName(2), "; bank 2\n");
         // When origin and destination are the same, the key returns to screen 6 and bank 2's file
         // keeps its marker text unchanged.
         x.panel.copyOrigin = 2;
         x.panel.copyDest = 2;
       },
       6, [](Works&, R& r) { EXPECT_EQ(r.read(AntennaFileName(2)), "; bank 2\n"); }},
      {"copy a bank", 10, 6, false,
       [](Works& x, R& r) {
         // This is a one-row bank file. Copying bank 2 to bank 0 puts the 20m row into bank 0's
         // file.
         r.write(AntennaFileName(2), "0\n20m,14000000,14350000,1,1,0,0,1.0\n");
         x.panel.copyOrigin = 2;
         x.panel.copyDest = 0;
       },
       6,
       [](Works&, R& r) { EXPECT_NE(r.read(AntennaFileName(0)).find("20m"), std::string::npos); }},
      {"reset bank runs to every bank", 11, 2, false, [](Works& x, R&) { x.panel.resetBank = 2; },
       11, [](Works& x, R&) { EXPECT_EQ(x.panel.resetBank, 3); }},
      {"reset bank wraps after every bank", 11, 2, false,
       [](Works& x, R&) { x.panel.resetBank = 3; }, 11,
       [](Works& x, R&) { EXPECT_EQ(x.panel.resetBank, 0); }},
      {"reset refused during a search", 11, 6, false,
       [](Works& x, R& r) {
         r.write(AntennaFileName(2), "x\n");
         x.panel.resetBank = 3;
         // While AutoTuneRun is set, reset is refused: the file stays, kMsgLocked is raised and
         // the screen stays at 11.
         x.tuner.AutoTuneRun = 1;
       },
       11,
       [](Works& x, R& r) {
         EXPECT_TRUE(r.exists(AntennaFileName(2)));
         EXPECT_NE(x.ui.MessageFlags & kMsgLocked, 0);
       }},
      {"reset every bank", 11, 6, false,
       [](Works& x, R& r) {
         r.write(AntennaFileName(2), "x\n");
         // resetBank 3 is the every-bank choice. Bank 2's file is deleted, bankLoaded is set to
         // kBandApplyAgain, and the screen goes to 6.
         x.panel.resetBank = 3;
       },
       6,
       [](Works& x, R& r) {
         EXPECT_FALSE(r.exists(AntennaFileName(2)));
         EXPECT_EQ(x.op.bankLoaded, kBandApplyAgain);
       }},
      {"filter list back", 12, 1, false,
       [](Works& x, R&) {
         x.ui.overlayFlags = kOverlayFilterTable;
         // Back clears the overlay, sets the image name and goes to screen 1. Without the overlay,
         // the case after the next one stays on screen 12.
         copyText(x.ui.imageName, "img1");
       },
       1,
       [](Works& x, R&) {
         EXPECT_EQ(x.ui.overlayFlags, 0);
         EXPECT_STREQ(x.ui.imageName, "statusB");  // the settings list's plain page
       }},
      {"filter list USB: the stick's files", 12, 5, false,
       [](Works& x, R& r) {
         x.ui.overlayFlags = kOverlayFilterTable;
         // The USB key lists /mnt. Its one file gives a count of 1, the overlay switches to the
         // file list and the screen goes to 15.
         r.write("/mnt/filters.txt", "1 2 1\n");
       },
       15,
       [](Works& x, R&) {
         EXPECT_EQ(x.ui.overlayFlags, kOverlayFilterFile);
         EXPECT_EQ(x.panel.usbFileCount, 1);
       }},
      {"filter list back without the page", 12, 1, false, nothing, 12, nothing},
      {"filter row up wraps", 12, 3, false, [](Works& x, R&) { x.panel.filterRow = 0; }, 12,
       [](Works& x, R&) { EXPECT_EQ(x.panel.filterRow, 7); }},
      {"filter row down wraps", 12, 4, false, [](Works& x, R&) { x.panel.filterRow = 7; }, 12,
       [](Works& x, R&) { EXPECT_EQ(x.panel.filterRow, 0); }},
      {"filter row opens", 12, 6, false,
       [](Works& x, R&) {
         x.panel.filterRow = 1;
         // tabFiltri rows are {low, high, flag}. Opening row 1 copies its limits into filterLow
         // and filterHigh.
         x.station.tabFiltri[1] = {3000000, 5000000, 1};
       },
       13,
       [](Works& x, R&) {
         EXPECT_EQ(x.panel.filterLow, 3000000u);
         EXPECT_EQ(x.panel.filterHigh, 5000000u);
       }},
      {"filter edit back", 13, 1, false,
       [](Works& x, R&) { x.panel.filterEditState = kFilterSaveRefused; }, 12,
       [](Works& x, R&) { EXPECT_EQ(x.panel.filterEditState, kFilterEditing); }},
      {"filter next field", 13, 2, false, [](Works& x, R&) { x.panel.filterField = 2; }, 13,
       [](Works& x, R&) { EXPECT_EQ(x.panel.filterField, 0); }},
      {"filter next step", 13, 3, false, [](Works& x, R&) { x.panel.filterStepIdx = 3; }, 13,
       [](Works& x, R&) { EXPECT_EQ(x.panel.filterStepIdx, 0); }},
      {"filter minus below the start", 13, 4, false,
       [](Works& x, R&) {
         x.panel.filterField = 1;
         // Field 1 is the stop. The default step is 10000, as the plus case shows, so 3005000
         // becomes 2995000, which is below the start and sets kFilterStartAboveStop.
         x.panel.filterLow = 3000000;
         x.panel.filterHigh = 3005000;
       },
       13, [](Works& x, R&) { EXPECT_EQ(x.panel.filterEditState, kFilterStartAboveStop); }},
      {"filter plus", 13, 5, false,
       [](Works& x, R&) {
         // Field 0 is the start, so one default step gives 3000000 + 10000 = 3010000.
         x.panel.filterField = 0;
         x.panel.filterLow = 3000000;
         x.panel.filterHigh = 5000000;
       },
       13, [](Works& x, R&) { EXPECT_EQ(x.panel.filterLow, 3010000u); }},
      {"filter save blocked", 13, 6, false,
       [](Works& x, R&) { x.panel.filterEditState = kFilterStartAboveStop; }, 13,
       [](Works& x, R& r) {
         // A save attempted in the start-above-stop state turns it into kFilterSaveRefused and
         // writes no filter file.
         EXPECT_EQ(x.panel.filterEditState, kFilterSaveRefused);
         EXPECT_FALSE(r.exists(kFilterPath));
       }},
      {"filter save", 13, 6, false,
       [](Works& x, R&) {
         // A valid row 0 is saved: the state becomes kFilterSaved and the filter file holds the
         // start value.
         x.panel.filterRow = 0;
         x.panel.filterLow = 1000000;
         x.panel.filterHigh = 2000000;
         x.panel.filterFlag = 1;
       },
       13,
       [](Works& x, R& r) {
         EXPECT_EQ(x.panel.filterEditState, kFilterSaved);
         EXPECT_NE(r.read(kFilterPath).find("1000000"), std::string::npos);
       }},
      {"file list back", 15, 1, false, [](Works& x, R&) { x.ui.overlayFlags = kOverlayFilterFile; },
       0, [](Works& x, R&) { EXPECT_EQ(x.ui.overlayFlags, 0); }},
      {"file up in an empty list", 15, 2, false, [](Works& x, R&) { x.panel.usbFileCount = 0; }, 15,
       [](Works& x, R&) { EXPECT_EQ(x.panel.usbFileIdx, 0); }},
      {"file up wraps", 15, 2, false,
       [](Works& x, R&) {
         // Moving clears a pending format error to kUsbNone. Up from index 0 wraps to count - 1 =
         // 2.
         x.panel.usbFileCount = 3;
         x.panel.usbFileState = kUsbFormatError;
       },
       15,
       [](Works& x, R&) {
         EXPECT_EQ(x.panel.usbFileIdx, 2);
         EXPECT_EQ(x.panel.usbFileState, kUsbNone);
       }},
      {"file down wraps", 15, 3, false,
       [](Works& x, R&) {
         x.panel.usbFileCount = 3;
         // Down from the last index, 2 of 3, wraps to 0.
         x.panel.usbFileIdx = 2;
       },
       15, [](Works& x, R&) { EXPECT_EQ(x.panel.usbFileIdx, 0); }},
      {"file search", 15, 4, false,
       [](Works&, R& r) {
         // Key 4 scans /mnt again, and its two files give a count of 2.
         r.write("/mnt/one.txt", "1 2 1\n");
         r.write("/mnt/two.txt", "1 2 1\n");
       },
       15, [](Works& x, R&) { EXPECT_EQ(x.panel.usbFileCount, 2); }},
      {"file check refuses a bad file", 15, 6, false,
       [](Works& x, R& r) {
         r.write("/mnt/bad.txt", "1 2\n");
         // ListFile_Filter fills the list before the key. A line of two numbers is refused with
         // kUsbFormatError, and the screen stays at 15.
         ListFile_Filter(x);
       },
       15, [](Works& x, R&) { EXPECT_EQ(x.panel.usbFileState, kUsbFormatError); }},
      {"file check accepts", 15, 6, false,
       [](Works& x, R& r) {
         r.write("/mnt/good.txt", "1000000 2000000 1\n");
         // This three-number line is accepted: the state becomes kUsbAccepted and the screen
         // becomes the confirmation, 16.
         ListFile_Filter(x);
       },
       16, [](Works& x, R&) { EXPECT_EQ(x.panel.usbFileState, kUsbAccepted); }},
      {"confirm no", 16, 5, false, [](Works& x, R&) { x.panel.usbFileState = kUsbAccepted; }, 15,
       [](Works& x, R&) { EXPECT_EQ(x.panel.usbFileState, kUsbNone); }},
      {"confirm yes loads the file", 16, 6, false,
       [](Works& x, R& r) {
         r.write("/mnt/good.txt", "1234000 2000000 1\n");
         ListFile_Filter(x);
         // Yes copies the listed file into kFilterPath, clears the overlay and goes to screen 0.
         x.ui.overlayFlags = kOverlayFilterFile;
       },
       0,
       [](Works& x, R& r) {
         EXPECT_NE(r.read(kFilterPath).find("1234000"), std::string::npos);
         EXPECT_EQ(x.ui.overlayFlags, 0);
       }},
      {"confirm yes with the file gone", 16, 6, false,
       [](Works& x, R& r) {
         r.write("/mnt/gone.txt", "1234000 2000000 1\n");
         ListFile_Filter(x);
         // The file is listed and then deleted before the confirm. Nothing is written, the state
         // becomes kUsbFormatError, and the list returns at 15.
         std::remove(r.path("/mnt/gone.txt").c_str());
       },
       15,
       [](Works& x, R& r) {
         EXPECT_FALSE(r.exists(kFilterPath));
         EXPECT_EQ(x.panel.usbFileState, kUsbFormatError);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FreshWorks fresh;
    Works& x = fresh.w;
    InitMenuKelo(x);
    x.op.MAXbank = 3;
    x.op.NumBanco = 1;
    // `start` runs after the common setup, so a case can override MAXbank or NumBanco.
    c.start(x, fresh.root);
    // The screen is set after `start`, so `start` cannot change which screen receives the key.
    x.ui.currentScreen = c.screen;
    int repeat = -1;
    // A failing ASSERT leaves the whole test function, which skips every later case as well.
    ASSERT_TRUE(DecodeMenuKey(x, c.key, c.isLong ? 1 << (c.key - 1) : 0, repeat));
    EXPECT_EQ(x.ui.currentScreen, c.next);
    c.check(x, fresh.root);
  }
}

// item 7, long plus: 1. item 0: 0. item 20, long key 2: 1. A short confirm and a long plus on the
// filter edit both give 0.
TEST_F(MenuKeys, OnlyTheValueEditRepeatsAndOnlyWhenTheEntryAsks) {
  w.menu.menuItem = 7;  // Release Time: redrawn at once
  EXPECT_EQ(press(kScreenValueEdit, 5, true), 1);
  w.menu.menuItem = 0;  // Max Banks Number
  EXPECT_EQ(press(kScreenValueEdit, 5, true), 0);
  w.menu.menuItem = 20;  // an address: the arrows repeat
  EXPECT_EQ(press(kScreenValueEdit, 2, true), 1);
  EXPECT_EQ(press(kScreenValueEdit, 6), 0);
  EXPECT_EQ(press(kScreenFilterEdit, 5, true), 0);
}

TEST_F(MenuKeys, OtherScreensAreLeftToTheirOwnRows) {
  int repeat = 7;
  // None of these screens is in the menu key table. DecodeMenuKey returns false and still writes
  // 0, which the starting 7 makes visible.
  for (int screen : {0, 3, 4, 5, 6, 14}) {
    w.ui.currentScreen = screen;
    EXPECT_FALSE(DecodeMenuKey(w, 1, 0, repeat)) << screen;
    EXPECT_EQ(repeat, 0);
  }
  // Key 7 is not a row on the settings screen, and looking up key 0 finds nothing.
  w.ui.currentScreen = kScreenSettings;
  EXPECT_FALSE(DecodeMenuKey(w, 7, 0, repeat));
  EXPECT_EQ(FindMenuKey(kScreenSettings, 0), nullptr);
  // The count equals the eleven screens driven by the table test: 1, 2, 7 to 13, 15 and 16.
  EXPECT_EQ(kMenuScreenKeyCount, 11);
}

}  // namespace

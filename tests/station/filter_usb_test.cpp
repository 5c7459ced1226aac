/*
 * Tests loading a filter file from the stick at /mnt. ListFile_Filter fills the panel's file list,
 * a file is chosen through usbFileIdx, VeryfyFilterFileUSB checks it, and LoadFilterFileUSB copies
 * it over kFilterPath and reloads the table and relay. ExitFromFilterLoad clears the list and the
 * overlay. Results are 0 for success, 1 for a missing stick, file or selection, and 2 for bad
 * contents. The load checks the file again, so a file changed after the check is refused.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "station/filter_table.h"
#include "station_fixture.h"

using station_test::StationTest;

namespace {

// CR LF lines, so that the copy can be seen to be written with LF only.
const char kGood[] = "; from the stick\r\n1800000 2000000 1\r\n3500000 4000000 0\r\n";

class FilterUsbTest : public StationTest {
 protected:
  // Lists the stick and selects `name`.
  void select(const std::string& name) {
    ASSERT_EQ(ListFile_Filter(w), 0);
    for (int i = 0; i < w.panel.usbFileCount; ++i)
      if (name == w.panel.usbFiles[i].name) {
        w.panel.usbFileIdx = i;
        return;
      }
    FAIL() << name << " not listed";
  }
};

TEST_F(FilterUsbTest, ListsTxtFilesOfTheStick) {
  std::filesystem::remove_all(root.path("/mnt"));
  // With no /mnt at all the listing returns 1.
  EXPECT_EQ(ListFile_Filter(w), 1);

  // Only regular files ending in lowercase ".txt" with a name of 5..51 characters are listed, so
  // from these only a.txt and b.txt qualify.
  root.write("/mnt/b.txt", "");
  root.write("/mnt/a.txt", "");
  root.write("/mnt/notes.TXT", "");
  root.write("/mnt/filter.txt.bak", "");
  root.write("/mnt/.txt", "");
  root.write("/mnt/folder.txt/inside.txt", "");
  root.write("/mnt/" + std::string(52, 'x') + ".txt", "");
  // Listing resets the state and the index.
  w.panel.usbFileState = kUsbFormatError;
  w.panel.usbFileIdx = 9;
  EXPECT_EQ(ListFile_Filter(w), 0);
  ASSERT_EQ(w.panel.usbFileCount, 2);
  EXPECT_EQ((std::set<std::string>{w.panel.usbFiles[0].name, w.panel.usbFiles[1].name}),
            (std::set<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(w.panel.usbFileState, kUsbNone);
  EXPECT_EQ(w.panel.usbFileIdx, 0);
  EXPECT_NE(traceText().find("- a.txt \n"), std::string::npos);

  // With more than 16, the first 16 of the folder as it reads, each with its
  // place in the folder.
  for (int i = 0; i < 20; ++i) root.write("/mnt/f" + std::to_string(i + 10) + ".txt", "");
  ListFile_Filter(w);
  ASSERT_EQ(w.panel.usbFileCount, 16);
  std::vector<std::pair<std::string, int32_t>> expected;
  DIR* dir = opendir(root.path("/mnt").c_str());
  ASSERT_NE(dir, nullptr);
  int32_t pos = 0;
  // Replays the folder in readdir order. pos counts every entry, including ones not listed, and
  // only the first 16 qualifying names are kept.
  while (const dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    int32_t here = pos++;
    bool listed = name.size() > 4 && name.size() <= 51 &&
                  name.compare(name.size() - 4, 4, ".txt") == 0 &&
                  std::filesystem::is_regular_file(root.path("/mnt/" + name));
    if (listed && expected.size() < 16) expected.emplace_back(name, here);
  }
  closedir(dir);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(w.panel.usbFiles[i].name, expected[i].first) << i;
    EXPECT_EQ(w.panel.usbFiles[i].pos, expected[i].second) << i;
  }
}

TEST_F(FilterUsbTest, Validation) {
  // Forty rows, more than there are relays, are still accepted.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "1 2 1\n";
  struct Case {
    const char* what;
    std::string text;
    int result;
  } cases[] = {
      {"good with comments and CR LF", kGood, 0},
      {"more rows than relays", many, 0},
      {"stop of 4294967295", "1800000 2000000 1\n1000000 4294967295 1\n3500000 4000000 1\n", 2},
      {"stop of 2147483648", "0 2147483648 1\n", 2},
      {"stop of 2147483647", "0 2147483647 1\n", 0},
      {"negative start", "-5 2000000 1\n", 2},
      {"enabled 2", "1800000 2000000 2\n", 2},
      {"missing enabled", "1800000 2000000\n", 2},
      {"garbage", "hello\n", 2},
      {"hexadecimal", "0x1B7740 0x1E8480 1\n", 0},
      {"too large", std::string(70000, ';') + "\n", 2},
  };
  for (const Case& c : cases) {
    root.write("/mnt/f.txt", c.text);
    select("f.txt");
    EXPECT_EQ(VeryfyFilterFileUSB(w), c.result) << c.what;
  }
  EXPECT_NE(traceText().find("!ERR USB Filter 1 1000000,4294967295,1\n"), std::string::npos);

  std::filesystem::remove(root.path("/mnt/f.txt"));
  // A file removed after listing, or an empty list, gives 1.
  EXPECT_EQ(VeryfyFilterFileUSB(w), 1);  // gone since it was listed
  w.panel.usbFileCount = 0;
  EXPECT_EQ(VeryfyFilterFileUSB(w), 1);
}

TEST_F(FilterUsbTest, ConfirmedFileBecomesTheFilterTable) {
  // At 1900000 the old table enables nothing, so the relay starts at 0.
  root.write(kFilterPath, "7000000 7300000 1\n");
  LoadTabFiltri(w);
  w.op.Frequency = 1900000;
  SetFilterFromfreq(w);
  EXPECT_EQ(w.thresh.relayByte, 0);

  root.write("/mnt/new.txt", kGood);
  select("new.txt");
  ASSERT_EQ(VeryfyFilterFileUSB(w), 0);
  queued().clear();
  EXPECT_EQ(LoadFilterFileUSB(w), 0);
  // The copy drops the CRs. Rows beyond the file's two are cleared, and one kLinkRelays is sent
  // for the new 0x01.
  EXPECT_EQ(root.read(kFilterPath), "; from the stick\n1800000 2000000 1\n3500000 4000000 0\n");
  EXPECT_EQ(w.station.tabFiltri[0].start, 1800000u);
  EXPECT_EQ(w.station.tabFiltri[1].enabled, 0);
  EXPECT_EQ(w.station.tabFiltri[2].enabled, 0);  // the old row 0 moved out
  EXPECT_EQ(w.thresh.relayByte, 0x01);
  EXPECT_EQ(queued(), (std::vector<int32_t>{kLinkRelays}));
}

TEST_F(FilterUsbTest, FileChangedAfterCheckIsNotLoaded) {
  root.write(kFilterPath, "7000000 7300000 1\n");
  root.write("/mnt/new.txt", kGood);
  select("new.txt");
  ASSERT_EQ(VeryfyFilterFileUSB(w), 0);
  // The new contents would fail the check, so the load returns 2 and leaves kFilterPath unchanged.
  root.write("/mnt/new.txt", "1 4294967295 1\n");
  EXPECT_EQ(LoadFilterFileUSB(w), 2);
  EXPECT_EQ(root.read(kFilterPath), "7000000 7300000 1\n");
}

TEST_F(FilterUsbTest, ExitClearsListAndOverlay) {
  root.write("/mnt/a.txt", kGood);
  select("a.txt");
  w.panel.usbFileState = kUsbAccepted;
  w.panel.usbListPos = 3;
  // Exit must clear only kOverlayFilterFile, keep the other flags, return to kScreenMain and set
  // rec.restored to 1.
  w.ui.overlayFlags = kOverlayStatus | kOverlayBandTable | kOverlayFilterFile;
  w.ui.currentScreen = kScreenConfirm;
  ExitFromFilterLoad(w);
  EXPECT_EQ(w.panel.usbFileCount, 0);
  EXPECT_EQ(w.panel.usbFileIdx, 0);
  EXPECT_EQ(w.panel.usbFileState, kUsbNone);
  EXPECT_EQ(w.panel.usbListPos, 0);
  EXPECT_EQ(w.ui.overlayFlags, kOverlayStatus | kOverlayBandTable);
  EXPECT_EQ(w.ui.currentScreen, kScreenMain);
  EXPECT_EQ(rec.restored, 1);
}

}  // namespace

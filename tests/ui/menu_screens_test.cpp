// The menu and table pages as the operator sees them: each is drawn on a
// plain background and compared pixel for pixel with a reviewed picture
// under tests/ui/screens. After a deliberate change of a page, redraw the
// pictures with scripts/update-screens.sh and look at them before
// committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/works.h"
#include "display/display_fixture.h"
#include "display/font_table.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "png_write.h"
#include "support/fresh_works.h"
#include "ui/menu.h"
#include "ui/menu_page.h"
#include "ui/table_pages.h"

namespace {

namespace fs = std::filesystem;

// HFAMP_SOURCE_DIR is a build-time macro, so the pictures are read from the source tree and not
// from the build directory.
const std::string kScreens = std::string(HFAMP_SOURCE_DIR) + "/tests/ui/screens/";

class MenuScreens : public testing::Test, public testing_support::FreshWorks {
 protected:
  void SetUp() override {
    // The fonts the pages use, placed where the controller looks for them.
    for (const FontTableRow& row : kFontTable) {
      // 33 is the length of the dejavu directory prefix. Only fonts under it are copied from the
      // real file system into the test root and loaded into their slot at their size.
      if (std::strncmp(row.path, "/usr/share/fonts/truetype/dejavu/", 33) != 0) continue;
      std::ifstream in(row.path, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      root.write(row.path, bytes.str());
      TTFLoad(row.path, row.size, row.slot);
    }
    fb = display.open();
    ASSERT_NE(fb, nullptr);
    // fbCtx must point at the opened frame buffer before DrawParameters runs, and TearDown clears
    // it again.
    w.proc.fbCtx = fb;
    InitMenuKelo(w);
    // A quiet station: 14.070 MHz on bank 1, a generic interface.
    w.op.NumBanco = 1;
    w.op.ModeWorkIdx = 0;
    w.op.ampBypass = 0;
    w.meas.Temp1 = 31.5f;
    w.meas.Temp2 = 30.25f;
    w.thermal.CPUTemp1 = 48.0f;
    // The board power class is a character, not a number.
    w.board.boardPowerClass = '1';
  }
  void TearDown() override { w.proc.fbCtx = nullptr; }

  // A frame of the menu page over a plain background.
  void draw() {
    // Every pixel of the back buffer gets the same four bytes, with byte 3 at 0.
    // AnEmptyFileListDrawsOnlyTheTitle checks pixels against these same bytes.
    for (uint32_t off = 0; off < fb->memSize; off += 4) {
      fb->back[off] = 26;
      fb->back[off + 1] = 22;
      fb->back[off + 2] = 20;
      fb->back[off + 3] = 0;
    }
    // The lock is held across fbSetBack and DrawParameters, as the display loop in the threads
    // test does.
    DisplayLock lock(fb->lock);
    fbSetBack(fb);
    DrawParameters(w);
  }

  // Compares the frame with the reviewed picture, or writes the picture
  // when HFAMP_UPDATE_SCREENS is set.
  void expectScreen(const std::string& name) {
    draw();
    // The encoded frame comes from the work buffer, which is the one pixelsOf inspects as well.
    std::string png = sim::EncodeFramePng(fb->work, fb->width, fb->height, fb->pixelSize, false, 9);
    const std::string path = kScreens + name + ".png";
    // When this variable is set, the new picture is written and no comparison is made.
    if (std::getenv("HFAMP_UPDATE_SCREENS") != nullptr) {
      ASSERT_TRUE(sim::WriteFile(path, png)) << path;
      return;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream want;
    want << in.rdbuf();
    uint32_t ww = 0, wh = 0, gw = 0, gh = 0;
    std::vector<uint8_t> wantRgba, gotRgba;
    ASSERT_TRUE(sim::DecodePngRgba(want.str(), ww, wh, wantRgba)) << "no picture " << path;
    ASSERT_TRUE(sim::DecodePngRgba(png, gw, gh, gotRgba));
    // Sizes are checked first, because comparing pixels of frames with different sizes would read
    // past the shorter buffer.
    ASSERT_EQ(ww, gw);
    ASSERT_EQ(wh, gh);
    size_t differing = 0;
    // Only the first three bytes of each RGBA pixel are compared, so alpha differences are
    // ignored.
    for (size_t i = 0; i < gotRgba.size(); i += 4)
      differing += std::memcmp(&gotRgba[i], &wantRgba[i], 3) != 0 ? 1 : 0;
    if (differing != 0) {
      // A differing frame is saved as name.actual.png in the temp directory, so it can be viewed
      // next to the reviewed one.
      std::string got = (fs::temp_directory_path() / (name + ".actual.png")).string();
      sim::WriteFile(got, png);
      ADD_FAILURE() << name << ": " << differing << " pixels differ; this frame is in " << got;
    }
  }

  // Pixels drawn in exactly this colour.
  size_t pixelsOf(uint8_t r, uint8_t g, uint8_t b) {
    size_t n = 0;
    for (uint32_t off = 0; off < fb->memSize; off += 4)
      n += fb->work[off] == b && fb->work[off + 1] == g && fb->work[off + 2] == r ? 1 : 0;
    return n;
  }

  void bandTable() {
    // After the name and limits come ampEnable, ant, atu, att and power. For example, 15m has its
    // amplifier off, and 10m uses antenna 0xa.
    const BandRow rows[] = {
        {"160m", 1800000, 2000000, 1, 1, 0, 0, 5.0f},
        {"80m", 3500000, 3800000, 1, 1, 0, 1, 2.5f},
        {"40m", 7000000, 7200000, 1, 2, 1, 2, 0.05f},
        {"20m", 14000000, 14350000, 1, 3, 0, 3, 0.1f},
        {"15m", 21000000, 21450000, 0, 1, 0, 2, 12.0f},
        {"10m", 28000000, 29700000, 1, 0xa, 0, 4, 1.0f},
    };
    std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
    for (size_t i = 0; i < std::size(rows); ++i) w.station.tabAntenna[i] = rows[i];
    w.station.tabAntennaNum = static_cast<int32_t>(std::size(rows));
  }

  void filterTable() {
    std::lock_guard<std::mutex> lock(w.station.tabFiltriLock);
    // Row i spans (2i+1) to (2i+3) MHz, so row 2 covers 5000000 to 7000000. The flag is 0 on rows
    // 0, 3 and 6.
    for (int i = 0; i < kFilterRows; ++i)
      w.station.tabFiltri[i] = {1000000u * (2 * i + 1), 1000000u * (2 * i + 3),
                                uint8_t(i % 3 != 0)};
  }

  display_test::Display display;
  FrameBuffer* fb = nullptr;
};

TEST_F(MenuScreens, SettingsList) {
  bandTable();
  w.ui.currentScreen = kScreenSettings;
  w.menu.menuItem = 4;  // Long Press Time
  w.ui.TIME_LONG_PRESS = 0.5;
  expectScreen("settings_list");
}

TEST_F(MenuScreens, ValueEditWithTheAddressCursor) {
  const uint8_t ip[4] = {192, 168, 1, 10};
  for (int i = 0; i < 4; ++i) w.sys.IP_v[static_cast<size_t>(i)] = ip[i];
  w.sys.CntIP = 2;
  const uint8_t mask[4] = {255, 255, 255, 0};
  for (int i = 0; i < 4; ++i) w.sys.NetMask_v[static_cast<size_t>(i)] = mask[i];
  w.ui.currentScreen = kScreenValueEdit;
  w.menu.menuItem = 20;  // IP
  w.ui.MessageFlags = kMsgLocked;
  expectScreen("value_edit");
}

TEST_F(MenuScreens, BandTableWithACellUnderEdit) {
  bandTable();
  w.ui.currentScreen = kScreenBandEdit;
  w.ui.overlayFlags = kOverlayBandTable;
  w.panel.antennaRow = 3;
  w.panel.antennaField = 1;  // Att
  expectScreen("band_table_edit");
  // The cell under edit, row 3 field 1, is drawn with pure red pixels.
  EXPECT_GT(pixelsOf(255, 0, 0), 0u);
}

TEST_F(MenuScreens, FilterTableDuringAnEdit) {
  filterTable();
  w.ui.currentScreen = kScreenFilterEdit;
  w.ui.overlayFlags = kOverlayFilterTable;
  w.panel.filterRow = 2;
  w.panel.filterField = 1;
  w.panel.filterLow = 5000000;
  // The stop is set below the start so that the picture shows the start-above-stop state.
  w.panel.filterHigh = 4990000;
  w.panel.filterFlag = 1;
  w.panel.filterEditState = kFilterStartAboveStop;
  expectScreen("filter_table_edit");
}

TEST_F(MenuScreens, FilterFileWithTheConfirmation) {
  const char* names[] = {"filters-2024.txt", "contest.txt",
                         "a-name-of-fifty-one-characters-on-the-usb-stick.txt"};
  {
    // The names are written under usbFilesLock, the lock the page reads them with.
    std::lock_guard<std::mutex> lock(w.panel.usbFilesLock);
    for (int i = 0; i < 3; ++i) copyText(w.panel.usbFiles[i].name, names[i]);
  }
  w.panel.usbFileCount = 3;
  w.panel.usbFileIdx = 1;
  w.panel.usbFileState = kUsbAccepted;
  w.ui.currentScreen = kScreenConfirm;
  w.ui.overlayFlags = kOverlayFilterFile;
  expectScreen("filter_file_confirm");
}

// Back on screen 6 from the parameter edit, antennaField is -1: no cell is red.
TEST_F(MenuScreens, NoRedCellOnceTheBandEditIsLeft) {
  bandTable();
  w.ui.overlayFlags = kOverlayBandTable;
  w.ui.currentScreen = kScreenBandTable;
  w.panel.antennaRow = 2;
  // -1 is the value Back leaves behind in the band edit, so no cell is marked.
  w.panel.antennaField = -1;
  draw();
  EXPECT_EQ(pixelsOf(255, 0, 0), 0u);
}

TEST_F(MenuScreens, FilterTableOutsideItsEditShowsTheStoredRowsAndNoRedCell) {
  filterTable();
  w.ui.overlayFlags = kOverlayFilterTable;
  w.ui.currentScreen = kScreenFilterList;
  w.panel.filterRow = 2;
  w.panel.filterLow = 1;  // edit values not shown outside screen 13
  w.panel.filterField = 0;
  // Only the absence of red is checked here, not the rows' texts.
  draw();
  EXPECT_EQ(pixelsOf(255, 0, 0), 0u);
}

TEST_F(MenuScreens, AnEmptyFileListDrawsOnlyTheTitle) {
  w.ui.overlayFlags = kOverlayFilterFile;
  w.ui.currentScreen = kScreenFilterFile;
  w.panel.usbFileCount = 0;
  w.panel.usbFileState = kUsbNone;
  draw();
  // Everything drawn lies in the title's rows.
  for (uint32_t y = 60; y < fb->height; ++y)
    for (uint32_t x = 0; x < fb->width; ++x) {
      const uint8_t* p = fb->work + y * fb->lineSize + x * 4;
      ASSERT_TRUE(p[0] == 26 && p[1] == 22 && p[2] == 20) << x << "," << y;
    }
  // Something is drawn in this colour, so the title is present.
  EXPECT_GT(pixelsOf(250, 150, 0), 0u);
}

}  // namespace

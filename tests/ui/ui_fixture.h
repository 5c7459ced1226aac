// A record with a display, the screens' fonts and the generated pictures:
// what the screen tests draw with. The wall clock of the date text is
// fixed, so that whole frames can be compared with stored pictures.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/works.h"
#include "display/display_fixture.h"
#include "display/font_table.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "platform/platform.h"
#include "png_write.h"
#include "support/fresh_works.h"
#include "ui/display_loop.h"
#include "ui/scope_view.h"
#include "ui/screen_table.h"

namespace ui_test {

// 2026-03-14 09:26:53 local time is not needed: any fixed second serves.
inline int64_t fixedWallClock() { return 1773480413; }

class UiTest : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  // The platform's clock at real speed: the screensaver counts minutes.
  UiTest() : FreshWorks(1.0) {
    setenv("TZ", "UTC", 1);
    tzset();
    fb = display.open();
    w.proc.fbCtx = fb;
    placeFonts();
    LoadFontTable();
    InitScreenTable(w);
    InitGrid(w);
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) != nullptr) cwd_ = here;
    EXPECT_EQ(chdir(HFAMP_ARTWORK_DIR), 0) << HFAMP_ARTWORK_DIR;
    w.ui.wallClock = fixedWallClock;
    w.ui.lastActivity = monotonicMs();
    w.sys.lanText.set("No Conn");
    w.errors.ErrInhibit = 0;
  }
  ~UiTest() override {
    w.proc.fbCtx = nullptr;
    if (!cwd_.empty()) (void)chdir(cwd_.c_str());
  }

  // One frame of the display loop.
  void cycle() { DisplayCycle(w, loop); }

  // The colour of a pixel of the presented frame.
  std::vector<int> screenPixel(int x, int y) const {
    const uint8_t* p = fb->screen + y * fb->lineSize + x * 4;
    return {p[2], p[1], p[0]};
  }

  display_test::Display display;
  FrameBuffer* fb = nullptr;
  DisplayLoop loop;

 private:
  void placeFonts() {
    struct Copy {
      const char* from;
      const char* to;
    };
    const Copy copies[] = {
        {"/usr/share/fonts/truetype/paratype/PTS55F.ttf", kPtSans},
        {"/usr/share/fonts/truetype/paratype/PTS75F.ttf", kPtSansBold},
        {kDejaVuSans, kDejaVuSans},
        {kDejaVuSansBold, kDejaVuSansBold},
        {kDejaVuSansOblique, kDejaVuSansOblique},
    };
    namespace fs = std::filesystem;
    for (const Copy& c : copies) {
      fs::path to = root.path(c.to);
      std::error_code ec;
      fs::create_directories(to.parent_path(), ec);
      fs::copy_file(c.from, to, fs::copy_options::overwrite_existing, ec);
    }
  }
  std::string cwd_;
};

// Compares the presented frame with the stored picture tests/ui/screens/
// <name>.png; with HFAMP_UPDATE_SCREENS set in the environment it writes the
// picture instead (scripts/update-screens.sh).
inline void ExpectScreen(const FrameBuffer* fb, const std::string& name) {
  const std::string path = std::string(HFAMP_SOURCE_DIR) + "/tests/ui/screens/" + name + ".png";
  if (std::getenv("HFAMP_UPDATE_SCREENS") != nullptr) {
    ASSERT_TRUE(sim::WriteFile(
        path, sim::EncodeFramePng(fb->screen, fb->width, fb->height, fb->pixelSize, false, 9)));
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(sim::DecodePngRgba(bytes.str(), width, height, rgba)) << path;
  ASSERT_EQ(width, fb->width);
  ASSERT_EQ(height, fb->height);
  // The pictures were drawn by the 64-bit build. On the board's build the
  // ARM mathematics library may round the last bit of the meter scales'
  // soft edges the other way: one step of a colour channel may differ there.
#if defined(__x86_64__)
  constexpr int kSteps = 0;
#else
  constexpr int kSteps = 1;
#endif
  auto near = [&](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= kSteps; };
  int differing = 0;
  int firstX = -1, firstY = -1;
  for (uint32_t i = 0; i < width * height; ++i) {
    const uint8_t* s = fb->screen + i * 4;
    const uint8_t* e = rgba.data() + i * 4;
    if (!near(s[2], e[0]) || !near(s[1], e[1]) || !near(s[0], e[2])) {
      if (differing++ == 0) {
        firstX = int(i % width);
        firstY = int(i / width);
      }
    }
  }
  EXPECT_EQ(differing, 0) << name << ": first at (" << firstX << ", " << firstY << ")";
}

}  // namespace ui_test

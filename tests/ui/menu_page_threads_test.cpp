// The menu page is drawn by the display loop while the keys change the
// entries on the GPIO thread: the pass phrase, the file list and the band
// table are read under their locks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/works.h"
#include "display/display_fixture.h"
#include "display/framebuffer.h"
#include "support/await.h"
#include "support/fresh_works.h"
#include "ui/key_table_menu.h"
#include "ui/menu.h"
#include "ui/menu_page.h"

namespace {

class MenuPageThreads : public testing::Test, public testing_support::FreshWorks {};

TEST_F(MenuPageThreads, KeysAndDrawingRunTogether) {
  display_test::Display display;
  FrameBuffer* fb = display.open();
  ASSERT_NE(fb, nullptr);
  w.proc.fbCtx = fb;
  InitMenuKelo(w);
  root.write("/mnt/a.txt", "1 2 1\n");
  root.write("/mnt/b.txt", "1 2 1\n");
  std::atomic<int> frames{0};
  std::atomic<bool> stop{false};
  std::thread drawer([&] {
    while (!stop) {
      DisplayLock lock(fb->lock);
      fbSetBack(fb);
      DrawParameters(w);
      ++frames;
    }
  });
  int repeat = 0;
  for (int i = 0; i < 200; ++i) {
    w.menu.menuItem = 3;  // the pass phrase, edited
    w.ui.currentScreen = kScreenValueEdit;
    DecodeMenuKey(w, 5, 0, repeat);
    DecodeMenuKey(w, 3, 0, repeat);
    w.ui.overlayFlags = kOverlayFilterFile;
    w.ui.currentScreen = kScreenFilterFile;
    DecodeMenuKey(w, 4, 0, repeat);  // lists the stick again
    DecodeMenuKey(w, 3, 0, repeat);
    w.ui.overlayFlags = kOverlayBandTable;
    w.ui.currentScreen = kScreenBandEdit;
    DecodeMenuKey(w, 1, 0, repeat);  // reloads the band table
  }
  ASSERT_TRUE(testing_support::awaitCondition([&] { return frames > 10; },
                                              std::chrono::seconds(60)));
  stop = true;
  drawer.join();
  w.proc.fbCtx = nullptr;
  EXPECT_EQ(w.panel.usbFileCount, 2);
}

}  // namespace

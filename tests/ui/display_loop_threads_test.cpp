// The display loop as a thread beside a second drawing thread (as the key
// dispatch will be) and the link thread's label service: one drawing lock, no
// torn frame, no data race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "support/await.h"
#include "ui/labels.h"
#include "ui/screensaver.h"
#include "ui/ui_fixture.h"
#include "ui/work_image.h"

namespace {

using testing_support::awaitCondition;
using ui_test::UiTest;

class DisplayLoopThreads : public UiTest {};

TEST_F(DisplayLoopThreads, KeysAndLinkDrawBesideTheLoop) {
  testing_support::UseScreens(w);
  w.ui.frameDelay = 1000;
  w.proc.running = 1;
  std::thread looping([this] { timer(w); });
  std::atomic<int> keys{0};
  std::thread panel([this, &keys] {
    for (int i = 0; i < 60; ++i) {
      {
        DisplayLock lock(fb->lock);
        w.ui.ViewType = 1 + i % 5;
        w.ui.currentScreen = i % 2 == 0 ? kScreenMain : kScreenTunerMenu;
        if (DisattivoScreenSave(w) == 0) SetWorkImg(w);
      }
      keys.fetch_add(1);
    }
  });
  std::thread link([this] {
    for (int i = 0; i < 200; ++i) {
      w.op.attWanted = uint8_t(i % 4);
      w.meas.PwrFwd = float(i % 70);
      w.meas.stFlags2 = uint8_t(i % 3 == 0 ? kSt2Transmit : 0);
      w.services.SetAttenuatorLabel(w);
    }
  });
  panel.join();
  link.join();
  EXPECT_EQ(keys.load(), 60);
  // The loop keeps presenting what changes, and each frame is whole: the
  // screen holds exactly what was composed.
  const uint64_t before = display.device().frameCount();
  {
    DisplayLock lock(fb->lock);
    w.ui.ViewType = 1;
    w.ui.currentScreen = kScreenMain;
    if (DisattivoScreenSave(w) == 0) SetWorkImg(w);
  }
  for (float watts : {5.0f, 25.0f, 45.0f}) {
    const uint64_t seen = display.device().frameCount();
    w.meas.PwrFwd = watts;
    EXPECT_TRUE(awaitCondition([&] { return display.device().frameCount() > seen; },
                               std::chrono::seconds(30)));
  }
  EXPECT_GE(display.device().frameCount(), before + 3);
  {
    DisplayLock lock(fb->lock);
    EXPECT_EQ(std::memcmp(fb->screen, fb->work, fb->memSize), 0);
  }
  w.proc.running = 0;
  looping.join();
  EXPECT_TRUE(root.logged("Timer thread started"));
  EXPECT_TRUE(root.logged("Timer operations end"));
}

}  // namespace

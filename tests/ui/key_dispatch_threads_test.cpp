// The key dispatch on its own thread beside the display loop: the keys that
// change the background (views, the status page, the band table page, the
// wake-up from the screensaver) take the drawing lock, so that every frame
// the loop presents is whole and no data race shows.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "support/await.h"
#include "ui/key_dispatch.h"
#include "ui/labels.h"
#include "ui/menu.h"
#include "ui/ui_fixture.h"

namespace {

using testing_support::awaitCondition;

class KeyDispatchThreads : public ui_test::UiTest {};

constexpr int kLong1 = 0x01;
constexpr int kLong6 = 0x20;

TEST_F(KeyDispatchThreads, KeysChangeTheBackgroundBesideTheLoop) {
  testing_support::UseScreens(w);
  InitMenuKelo(w);
  w.ui.ViewType = 1;
  w.ui.frameDelay = 1000;
  w.proc.running = 1;
  std::thread looping([this] { timer(w); });
  // Each round leaves the main screen as it found it, one view further.
  const struct {
    int key, flags, next;
  } round[] = {
      {6, 0, kScreenMain},            // next view
      {6, kLong6, kScreenStatus},     // the status page
      {1, 0, kScreenMain},            // closed again
      {1, kLong1, kScreenBandTable},  // the band table page
      {1, 0, kScreenMain},            // closed again
      {4, 0, kScreenTunerMenu},       // the tuner menu
      {1, 0, kScreenMain},
  };
  constexpr int kRounds = 20;
  std::thread panel([this, &round] {
    for (int i = 0; i < kRounds; ++i) {
      for (const auto& k : round) {
        DecodeTasto(w, k.key, k.flags);
        EXPECT_EQ(w.ui.currentScreen, k.next) << i << " " << k.key;
      }
      // The screensaver: the next key only wakes the screen.
      w.ui.saverActive = 1;
      DecodeTasto(w, 4, 0);
      EXPECT_EQ(w.ui.currentScreen, kScreenMain);
    }
  });
  panel.join();
  EXPECT_EQ(w.ui.ViewType, 1 + kRounds % 5);
  EXPECT_EQ(w.ui.overlayFlags, 0);
  // The loop goes on presenting what changes (the needle here), each frame
  // whole.
  for (float watts : {5.0f, 25.0f, 45.0f}) {
    const uint64_t seen = display.device().frameCount();
    w.meas.PwrFwd = watts;
    EXPECT_TRUE(awaitCondition([&] { return display.device().frameCount() > seen; },
                               std::chrono::seconds(30)));
  }
  {
    DisplayLock lock(fb->lock);
    EXPECT_EQ(std::memcmp(fb->screen, fb->work, fb->memSize), 0);
    EXPECT_STREQ(w.ui.imageName, "img1");
  }
  w.proc.running = 0;
  looping.join();
}

}  // namespace

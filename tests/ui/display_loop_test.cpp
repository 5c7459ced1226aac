// The display loop's cycle: transmit view, screensaver, status line, the
// frequency by work mode, and frames drawn from bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/command_ring.h"
#include "display/framebuffer.h"
#include "support/fresh_works.h"
#include "ui/buttons.h"
#include "ui/key_dispatch.h"
#include "ui/menu.h"
#include "ui/screensaver.h"
#include "ui/ui_fixture.h"
#include "ui/work_image.h"

namespace {

using ui_test::UiTest;

class DisplayLoopTest : public UiTest {
 protected:
  void transmit(bool on) {
    if (on)
      w.meas.stFlags2.fetch_or(kSt2Transmit);
    else
      w.meas.stFlags2.fetch_and(uint8_t(~kSt2Transmit));
  }
  std::string image() const { return w.ui.imageName; }
};

// A frame is composed and presented only when something on it changed: a
// value, a new background, or another present over it (the countdown).
TEST_F(DisplayLoopTest, AnUnchangedScreenIsNotComposedAgain) {
  testing_support::UseScreens(w);
  w.ui.ViewType = 1;
  cycle();
  cycle();
  const uint64_t shown = display.device().frameCount();
  const std::vector<uint8_t> picture = display.device().lastFrame();
  for (int i = 0; i < 5; ++i) cycle();
  EXPECT_EQ(display.device().frameCount(), shown);

  w.meas.PwrFwd = 30.0f;
  cycle();
  EXPECT_EQ(display.device().frameCount(), shown + 1);
  EXPECT_NE(display.device().lastFrame(), picture);
  EXPECT_EQ(std::memcmp(fb->screen, fb->work, fb->memSize), 0);
  cycle();
  EXPECT_EQ(display.device().frameCount(), shown + 1);

  w.meas.PwrFwd = 0.0f;
  cycle();
  EXPECT_EQ(display.device().lastFrame(), picture);

  {
    DisplayLock lock(fb->lock);
    SetWorkImg(w);
  }
  cycle();
  EXPECT_EQ(display.device().frameCount(), shown + 3);

  {
    DisplayLock lock(fb->lock);
    FillBox(0, 0, 100, 100, 255, 255, 255, fb, kTargetWork);
    fbRealize(fb);
  }
  cycle();
  EXPECT_EQ(display.device().frameCount(), shown + 5);
  EXPECT_EQ(display.device().lastFrame(), picture);
}

TEST_F(DisplayLoopTest, FirstCycleLoadsTheViewPicture) {
  w.ui.ViewType = 2;
  cycle();
  EXPECT_EQ(image(), "img3");
  EXPECT_EQ(w.ui.reloadImage, 0);
}

// With ViewTX 2 the right meter shows SWR while transmitting and goes back
// to the saved view after; ViewTX 0 never switches.
TEST_F(DisplayLoopTest, TransmitViewSwitchesAndRestores) {
  w.ui.ViewType = 1;
  w.ui.ViewTX = 2;
  cycle();
  EXPECT_EQ(image(), "img1");
  transmit(true);
  cycle();
  EXPECT_EQ(w.ui.ViewType, 2);
  EXPECT_EQ(w.ui.viewBeforeTX, 1);
  EXPECT_EQ(image(), "img3");
  cycle();
  EXPECT_EQ(w.ui.ViewType, 2);
  transmit(false);
  cycle();
  EXPECT_EQ(w.ui.ViewType, 1);
  EXPECT_EQ(w.ui.viewBeforeTX, -1);
  EXPECT_EQ(image(), "img1");

  w.ui.ViewTX = 0;
  transmit(true);
  cycle();
  EXPECT_EQ(w.ui.ViewType, 1);
  EXPECT_EQ(w.ui.viewBeforeTX, -1);
}

// With SaveScreenIdx 5 the start picture comes one minute after the last
// key press; a key press then brings back the view and does nothing else.
TEST_F(DisplayLoopTest, ScreensaverAfterOneMinute) {
  w.ui.SaveScreenIdx = 5;
  w.ui.ViewType = 1;
  w.ui.lastActivity = monotonicMs() - 59000;
  cycle();
  EXPECT_EQ(w.ui.saverActive, 0);
  w.ui.lastActivity = monotonicMs() - 60000;
  w.ui.currentScreen = kScreenTunerMenu;
  cycle();
  EXPECT_EQ(w.ui.saverActive, 1);
  EXPECT_EQ(image(), "start");
  EXPECT_EQ(DisattivoScreenSave(w), 1);
  EXPECT_EQ(w.ui.saverActive, 0);
  EXPECT_EQ(w.ui.currentScreen, kScreenMain);
  EXPECT_EQ(image(), "img1");
  EXPECT_TRUE(traced("----------> DISATTIVO SAVE SCREEN\n"));
  EXPECT_EQ(DisattivoScreenSave(w), 0);
}

TEST_F(DisplayLoopTest, ScreensaverDelaysByIndex) {
  const struct {
    int idx;
    int minutes;
  } cases[] = {{0, 5}, {1, 10}, {2, 20}, {3, 30}, {4, 60}, {5, 1}, {-1, 60}, {17, 60}};
  for (const auto& c : cases) {
    w.ui.SaveScreenIdx = c.idx;
    EXPECT_EQ(ScreenSaverMinutes(w), c.minutes) << c.idx;
  }
}

TEST_F(DisplayLoopTest, TransmittingEndsTheScreensaver) {
  w.ui.saverActive = 1;
  transmit(true);
  cycle();
  EXPECT_EQ(w.ui.saverActive, 0);
}

TEST_F(DisplayLoopTest, StatusLineText) {
  ReadDataOra(w);
  const std::string when = w.ui.dateTime.get();
  EXPECT_EQ(when, "2026-03-14 09:26:53");
  const struct {
    const char* lan;
    int update;
    std::string shown;
  } cases[] = {
      {"No Conn", 0, "No Conn"},
      {"192.168.1.20", 0, "192.168.1.20 " + when},
      {"192.168.1.20", 1, "SW UPDATE   192.168.1.20 " + when},
      {"No Conn", 2, "SW UPDATE   No Conn " + when},
      {"", 0, " " + when},
  };
  for (const auto& c : cases) {
    w.sys.lanText.set(c.lan);
    w.sys.updateAvailable = uint8_t(c.update);
    EXPECT_EQ(StatusLineText(w), c.shown) << c.lan << " " << c.update;
  }
}

TEST_F(DisplayLoopTest, FatalErrorLineAndItsDismissal) {
  cycle();  // the first cycle loads the background over everything
  w.proc.fatalText.set("/dev/ttyUSB0");
  w.proc.fatalError = 1;
  cycle();
  // The line is drawn in near-white over the dark body at (100, 400).
  bool lit = false;
  for (int x = 100; x < 200 && !lit; ++x)
    for (int y = 385; y < 402 && !lit; ++y) lit = screenPixel(x, y)[0] > 200;
  EXPECT_TRUE(lit);
  // The main screen gives way to the error page and its Retry and Cancel;
  // another screen stays.
  EXPECT_EQ(w.ui.currentScreen, kScreenErrors);
  w.ui.currentScreen = kScreenTunerMenu;
  cycle();
  EXPECT_EQ(w.ui.currentScreen, kScreenTunerMenu);
  w.proc.fatalError = -1;
  cycle();
  EXPECT_EQ(w.proc.fatalError, 0);
  EXPECT_EQ(w.ui.currentScreen, kScreenMain);
}

// A Retry that fails again brings the page back at once; the operator can
// still leave it for the main screen, and open it again from there.
TEST_F(DisplayLoopTest, TheFatalErrorPageCanBeLeftAndOpenedAgain) {
  InitMenuKelo(w);
  cycle();
  w.proc.fatalText.set("Linear: Unable to open device /dev/ttyAMA0");
  w.proc.fatalError = 1;
  cycle();
  ASSERT_EQ(w.ui.currentScreen, kScreenErrors);
  auto sixthKey = [this] {
    BarCaption captions[kButtons][2];
    BarCaptions(w, w.ui.currentScreen, captions);
    return std::string(captions[5][0].text);
  };

  DecodeTasto(w, 1, 0);  // BACK
  cycle();
  cycle();
  EXPECT_EQ(w.ui.currentScreen, kScreenMain);
  EXPECT_EQ(sixthKey(), "RESET");
  DecodeTasto(w, 6, 0);
  EXPECT_EQ(w.ui.currentScreen, kScreenErrors);

  DecodeTasto(w, 5, 0);  // Retry, which fails again
  cycle();
  EXPECT_EQ(w.ui.currentScreen, kScreenMain);
  w.proc.fatalError = 1;
  cycle();
  EXPECT_EQ(w.ui.currentScreen, kScreenErrors);
}

TEST_F(DisplayLoopTest, FrequencyByWorkMode) {
  w.meas.FreqMeasured = 7100000;
  w.trx.CatFrequency = 14200000;
  {
    std::lock_guard<std::mutex> lock(w.trx.serMut);
    w.trx.RixParameters[3] = 21300000;
  }
  const struct {
    int mode;
    int32_t frequency;
  } cases[] = {{kIfGeneric, 7100000}, {kIfFt817, 14200000}, {kIfRix, 21300000}};
  for (const auto& c : cases) {
    w.op.ModeWorkIdx = c.mode;
    cycle();
    EXPECT_EQ(w.op.Frequency, c.frequency) << c.mode;
    EXPECT_EQ(w.op.FrequencyPrev, c.frequency) << c.mode;
  }
}

// Work mode 1: the transceiver's input antenna follows entry 48 while
// receiving, and its transmit entry wakes the screen.
TEST_F(DisplayLoopTest, TransceiverInputAntennaAndTransmit) {
  w.op.ModeWorkIdx = kIfRix;
  {
    std::lock_guard<std::mutex> lock(w.trx.serMut);
    w.trx.RixParameters[48] = 2;
  }
  const int32_t before = w.link.PNTIn_CMDLinear;
  cycle();
  EXPECT_EQ(w.op.AntennaIn, 2);
  EXPECT_NE(w.link.PNTIn_CMDLinear, before);
  EXPECT_TRUE(traced("----------***************** SET ANTENNA IN:2 (0 0)\n"));
  w.ui.saverActive = 1;
  {
    std::lock_guard<std::mutex> lock(w.trx.serMut);
    w.trx.RixParameters[10] = 1;
  }
  cycle();
  EXPECT_EQ(w.trx.rixTransmit, 1);
  EXPECT_EQ(w.ui.saverActive, 0);
}

// Bad readings and settings still give a whole frame, drawn inside the
// buffer (the sanitizer builds check the bounds).
TEST_F(DisplayLoopTest, BadInputStillDrawsAFrame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    int view;
    int saver;
  } cases[] = {{nan, 1, 4}, {inf, 2, 17}, {-inf, 3, -3}, {1e30f, 9, 5},
               {nan, 0, 0}, {inf, 4, 4},  {nan, 5, 4},   {-5.0f, -2, 4}};
  w.ui.EnablePwrPeak = 1;
  w.proc.amplifierName[0] = '\0';
  for (const auto& c : cases) {
    w.meas.PwrFwd = c.value;
    w.meas.PwrRefl = c.value;
    w.meas.PwrInput = c.value;
    w.meas.SWR = c.value;
    w.meas.PwrPeak = c.value;
    w.ui.ViewType = c.view;
    w.ui.SaveScreenIdx = c.saver;
    w.ui.reloadImage = 1;
    {
      std::lock_guard<std::mutex> lock(w.trx.serMut);
      for (float& level : w.trx.spectrumTrace) level = c.value;
    }
    cycle();
    cycle();
    DisplayCountdowns(w, 40);
  }
  SUCCEED();
}

// The controller's temperatures are read once a second, not on every frame.
TEST_F(DisplayLoopTest, ControllerTemperatureOncePerSecond) {
  auto reads = [this] {
    int n = 0;
    for (const std::string& c : root.platform().commands()) n += c == "my_temp";
    return n;
  };
  for (int i = 0; i < 5; ++i) cycle();
  EXPECT_EQ(reads(), 1);
  loop.cpuTempReadAt -= 1000;
  cycle();
  EXPECT_EQ(reads(), 2);
}

TEST_F(DisplayLoopTest, MissingPicturesAndFontsLeaveTheFrameEmpty) {
  testing_support::TempFolder empty;
  ASSERT_EQ(chdir(empty.root().c_str()), 0);
  for (int slot = 0; slot < kFontSlots; ++slot) TTFLoad("/no/such/font.ttf", 20, slot);
  w.ui.ViewType = 4;
  cycle();
  w.ui.ViewType = 1;
  w.ui.reloadImage = 1;
  cycle();
  EXPECT_TRUE(root.logged("img1.png image could not be opened"));
}

}  // namespace

// The screens: captions and their live lines, the background by view and
// power class, the status page's texts, the transmit badge and the error
// buttons.
#include <gtest/gtest.h>

#include <cstring>

#include "protection/errors.h"
#include "ui/buttons.h"
#include "ui/error_page.h"
#include "ui/labels.h"
#include "ui/status_page.h"
#include "ui/ui_fixture.h"
#include "ui/work_image.h"

namespace {

using ui_test::UiTest;

// The helpers count buttons and lines from one, as the screens are described, and turn them into
// zero-based indexes.
class ScreensTest : public UiTest {
 protected:
  // Reads a caption as BarCaptions fills it for the present state, so live second lines appear;
  // shown(0, 2, 2) reads c[1][1].
  std::string shown(int screen, int button, int line) {
    BarCaption c[kButtons][2];
    BarCaptions(w, screen, c);
    return c[button - 1][line - 1].text;
  }
  // Reads the stored table text through GetCaption, without the live filling that shown gets.
  std::string caption(int screen, int button, int line) {
    char s[kCaptionChars];
    GetCaption(w, screen, button - 1, line - 1, s, sizeof s);
    return s;
  }
  // Looks at the work buffer, four bytes a pixel in blue, green, red order. Only exactly 250, 0, 0
  // counts, so blended edge pixels never count as red.
  bool red(int x, int y) {
    const uint8_t* p = fb->work + y * fb->lineSize + x * 4;
    return p[2] == 250 && p[1] == 0 && p[0] == 0;
  }
};

// Start captions as InitScreenTable leaves them; the leading spaces are part of each text and must
// match exactly.
TEST_F(ScreensTest, TableHoldsTheStartCaptionsAndMarks) {
  const struct {
    int screen, button, line;
    const char* text;
  } cases[] = {
      {0, 1, 1, "  MEM"},   {0, 4, 1, "  TUNE"},  {0, 6, 1, "   VIEW "}, {3, 6, 2, "Tune"},
      {4, 6, 1, "STARTTX"}, {5, 5, 1, " Retry"},  {6, 1, 2, "PWROFF"},   {10, 6, 2, "COPY"},
      {14, 1, 2, "PWROFF"}, {15, 4, 2, "Search"}, {16, 6, 1, "  YES"},   {17, 1, 1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(caption(c.screen, c.button, c.line), c.text) << c.screen << "/" << c.button;
  // Screen 0 holds 0x21, screens 4, 6 and 14 hold 1, and every other used screen holds 0.
  const uint8_t marks[kScreensUsed] = {0x21, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  for (int s = 0; s < kScreensUsed; ++s) EXPECT_EQ(w.ui.Kelomenu[s].longPress, marks[s]) << s;
}

// With attWanted 2 the attenuator line reads "  3dB", a value in dB rather than the level index.
TEST_F(ScreensTest, MainScreenLiveLines) {
  w.op.ampBypass = 0;
  w.op.NumBanco = 3;
  w.op.attWanted = 2;
  w.op.antennaIdx = 1;
  w.ui.ViewType = 4;
  EXPECT_EQ(shown(0, 1, 2), "BANK3");
  EXPECT_EQ(shown(0, 2, 2), "  3dB");
  EXPECT_EQ(shown(0, 3, 2), "     2");
  EXPECT_EQ(shown(0, 6, 2), "    4");
  // Bypassed, whatever the level.
  w.op.ampBypass = 1;
  // Every level from 0 to 3 gives StdBy, so ampBypass takes precedence over attWanted.
  for (int level : {0, 1, 2, 3}) {
    w.op.attWanted = uint8_t(level);
    EXPECT_EQ(shown(0, 2, 2), "  StdBy") << level;
  }
}

// The sixth button reads RESET / Error with an error pending, on the main
// screen and the tuner menu only; a temperature alarm alone is no error.
TEST_F(ScreensTest, ErrorKeyOnScreensZeroAndThreeOnly) {
  // The first check runs before any other error is added, showing the alarm alone keeps VIEW.
  AddErrore(w, kErrTemp1Alarm);
  EXPECT_EQ(shown(0, 6, 1), "   VIEW ");
  AddErrore(w, kErrComm);
  for (int screen = 0; screen < kScreensUsed; ++screen) {
    // Only kScreenMain and kScreenTunerMenu change; every other used screen keeps its own sixth
    // caption.
    const bool reset = screen == kScreenMain || screen == kScreenTunerMenu;
    BarCaption c[kButtons][2];
    BarCaptions(w, screen, c);
    EXPECT_EQ(std::string(c[5][0].text) == "RESET", reset) << screen;
    EXPECT_EQ(std::string(c[5][1].text) == " Error ", reset) << screen;
    if (reset) {
      EXPECT_EQ(c[5][0].x, 690);
    }
  }
}

// Tune reads On only with AutoTuneRun set and TuneBypass clear, so the third case shows Off.
// TUNEenabled -1 gives NotInst whatever the other flags.
TEST_F(ScreensTest, TunerMenuLines) {
  const struct {
    int fine, run, bypass, enabled;
    const char *tuneF, *tune, *atu;
  } cases[] = {
      {0, 0, 0, 1, "   Off", "   Off", "   On"},
      {0, 1, 0, 1, "   Off", "    On", "   On"},
      {1, 1, 1, 1, "    On", "   Off", "   ByP"},
      {1, 0, 0, -1, "   Off", "   Off", "NotInst"},
  };
  for (const auto& c : cases) {
    w.tuner.TuneFine = c.fine;
    w.tuner.AutoTuneRun = uint8_t(c.run);
    w.op.TuneBypass = uint8_t(c.bypass);
    w.tuner.TUNEenabled = int8_t(c.enabled);
    EXPECT_EQ(shown(3, 2, 2), c.tuneF);
    EXPECT_EQ(shown(3, 3, 2), c.tune);
    EXPECT_EQ(shown(3, 4, 2), c.atu);
  }
}

// LblRESET writes "  ALL" when the bank equals MAXbank, otherwise the bank number. LabelSAVEATU
// with antenna 0 shows 1.
TEST_F(ScreensTest, LabelOperations) {
  w.op.MAXbank = 5;
  LblRESET(w, 5);
  EXPECT_EQ(caption(11, 2, 2), "  ALL");
  LblRESET(w, 2);
  EXPECT_EQ(caption(11, 2, 2), "    2");
  LblCOPY(w, 1, 4);
  EXPECT_EQ(caption(10, 2, 2), "    1");
  EXPECT_EQ(caption(10, 3, 2), "    4");
  LabelSAVEATU(w, 3, 0);
  EXPECT_EQ(caption(8, 2, 2), "   3");
  EXPECT_EQ(caption(8, 3, 2), "     1");
  // These second lines are filled from state, so they are read with shown rather than caption.
  w.op.ModeWorkIdx = kIfFt817;
  EXPECT_EQ(shown(6, 2, 2), " FT-817");
  w.panel.filterStepIdx = 2;
  EXPECT_EQ(shown(13, 3, 2), " 1MHz");
  w.tuner.TuneMode = 2;
  w.tuner.TuneL = 17;
  w.tuner.TuneC = 300;
  EXPECT_EQ(shown(4, 1, 2), "LC");
  EXPECT_EQ(shown(4, 3, 2), "     17");
  EXPECT_EQ(shown(4, 5, 2), "     300");
  // For index 3 the buffer is left as it was; for index 1 the name is written into it.
  char name[9] = "keep";
  GetLblInterface(3, name);
  EXPECT_STREQ(name, "keep");
  GetLblInterface(1, name);
  EXPECT_STREQ(name, "HVLRIX");
}

// The bank screens show the cursors their keys move, on every frame.
TEST_F(ScreensTest, BankScreensShowTheirCursors) {
  // resetBank 4 equals MAXbank and reads ALL, as with LblRESET; saveAntenna 1 reads "     2", one
  // above the index.
  w.op.MAXbank = 4;
  w.panel.saveBank = 2;
  w.panel.saveAntenna = 1;
  w.panel.copyOrigin = 1;
  w.panel.copyDest = 3;
  const struct {
    int resetBank, screen, button;
    const char* text;
  } cases[] = {{0, 8, 2, "   2"},   {0, 8, 3, "     2"}, {0, 10, 2, "    1"},
               {0, 10, 3, "    3"}, {2, 11, 2, "    2"}, {4, 11, 2, "  ALL"}};
  for (const auto& c : cases) {
    w.panel.resetBank = c.resetBank;
    EXPECT_EQ(shown(c.screen, c.button, 2), c.text) << c.screen << "/" << c.button;
  }
}

// Items 0 and 8 blank both arrow buttons, items 20, 23 and 3 show them, and the "-" button stays
// in each case.
TEST_F(ScreensTest, SettingsMenuBlanksItsButtons) {
  // "<" and ">" only for the entries with a cursor.
  const struct {
    int item;
    const char* left;
  } cases[] = {{0, ""}, {8, ""}, {20, " < "}, {23, " < "}, {3, " < "}};
  for (const auto& c : cases) {
    w.menu.menuItem = c.item;
    EXPECT_EQ(shown(2, 2, 1), c.left) << c.item;
    EXPECT_EQ(shown(2, 3, 1), c.left[0] == '\0' ? "" : "   > ") << c.item;
    EXPECT_EQ(shown(2, 4, 1), "      - ") << c.item;
  }
  // A heading entry blanks the sixth button of screen 1.
  w.ui.entryIsHeading = 1;
  EXPECT_EQ(shown(1, 6, 1), "");
}

TEST_F(ScreensTest, StationLabelsWriteTheMainCaptions) {
  // UseScreens connects the services to the screen code, so labelChanged and SetAttenuatorLabel
  // write into the table that caption reads.
  testing_support::UseScreens(w);
  w.services.labelChanged(w, kLblAntennaAuto, "Auto 2");
  EXPECT_EQ(caption(0, 3, 2), "Auto 2");
  w.op.ampBypass = 1;
  w.services.SetAttenuatorLabel(w);
  EXPECT_EQ(caption(0, 2, 2), "  StdBy");
}

// Views 1 and 2 take the b picture for power class '1'. View 3 uses img1 like view 1, and views 4
// and up, 9 included, all use m5a.
TEST_F(ScreensTest, WorkPictureByViewAndPowerClass) {
  const struct {
    int view;
    uint8_t power;
    const char* name;
  } cases[] = {{1, '0', "img1"}, {1, '1', "img1b"}, {2, '0', "img3"}, {2, '1', "img3b"},
               {3, '0', "img1"}, {4, '1', "m5a"},   {5, '0', "m5a"},  {9, '0', "m5a"}};
  for (const auto& c : cases) {
    w.ui.ViewType = c.view;
    w.board.boardPowerClass = c.power;
    SetWorkImg(w);
    EXPECT_STREQ(w.ui.imageName, c.name) << c.view << " " << c.power;
  }
}

// View 5 has half the divisions, span and x range of view 4.
TEST_F(ScreensTest, SpectrumViewsSetTheirLayout) {
  w.ui.ViewType = 5;
  SetWorkImg(w);
  EXPECT_EQ(w.ui.spectrum.divX, 8);
  EXPECT_EQ(w.ui.spectrum.spectrumSpan, 80000);
  EXPECT_EQ(w.ui.spectrum.xRangeEnd, 427);
  w.ui.ViewType = 4;
  SetWorkImg(w);
  EXPECT_EQ(w.ui.spectrum.divX, 16);
  EXPECT_EQ(w.ui.spectrum.spectrumSpan, 160000);
  EXPECT_EQ(w.ui.spectrum.xRangeEnd, 854);
}

// SetWorkImg keeps EnableRixLink at '1' only in kIfRix and writes '0' in kIfGeneric.
TEST_F(ScreensTest, TransceiverLinkRunsOnlyInWorkModeOne) {
  w.setup->EnableRixLink = '1';
  w.op.ModeWorkIdx = kIfRix;
  SetWorkImg(w);
  EXPECT_EQ(w.setup->EnableRixLink, '1');
  w.op.ModeWorkIdx = kIfGeneric;
  SetWorkImg(w);
  EXPECT_EQ(w.setup->EnableRixLink, '0');
  // The status page switches it on again to see whether it delivers.
  int32_t params[kRixParams] = {};
  w.ui.overlayFlags = kOverlayStatus;
  ViewStatusInfo(w, params);
  EXPECT_EQ(w.setup->EnableRixLink, '1');
  // The first call closes the status overlay and returns 1; the second finds nothing open and
  // returns 0.
  EXPECT_EQ(EscFromStatus(w), 1);
  EXPECT_EQ(w.ui.overlayFlags, 0);
  EXPECT_EQ(EscFromStatus(w), 0);
}

// The limit cuts "123456.9" before the dot, so minor is 0. "v1.2" gives major 0 but still reads 2
// after the dot. Both outputs start at -1, so each case also proves both are written.
TEST_F(ScreensTest, VersionPairs) {
  const struct {
    const char* text;
    size_t limit;
    int major, minor;
  } cases[] = {{"01.034", 20, 1, 34}, {"2.7", 6, 2, 7},           {"7", 20, 7, 0},
               {"", 20, 0, 0},        {"123456.9", 6, 123456, 0}, {"v1.2", 20, 0, 2}};
  for (const auto& c : cases) {
    int major = -1, minor = -1;
    VersionPair(c.text, c.limit, major, minor);
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
  }
}

// No badge on the spectrum views nor under an overlay.
TEST_F(ScreensTest, TransmitBadge) {
  const struct {
    int view, overlay, tx;
    bool badge;
  } cases[] = {{1, 0, 1, true},  {3, 0, 1, true},  {1, 0, 0, false}, {4, 0, 1, false},
               {5, 0, 1, false}, {1, 1, 1, false}, {2, 2, 1, false}};
  for (const auto& c : cases) {
    // Cleared each case so a badge from the case before cannot leave red pixels.
    std::memset(fb->work, 0, fb->memSize);
    w.ui.ViewType = c.view;
    w.ui.overlayFlags = c.overlay;
    w.meas.stFlags2 = uint8_t(c.tx ? kSt2Transmit : 0);
    ViewStatusTX(w);
    EXPECT_EQ(red(376, 176), c.badge) << c.view << " " << c.overlay;
    EXPECT_EQ(red(429, 209), c.badge);
    // x 430 is never red, which bounds the badge's right edge at 429.
    EXPECT_FALSE(red(430, 209));
  }
}

// Ten active codes show the six newest, newest at the left; fewer use the
// rightmost buttons, oldest at the right.
TEST_F(ScreensTest, ErrorButtonsNewestLeft) {
  auto colourAt = [&](int x) {
    const uint8_t* p = fb->work + 372 * fb->lineSize + x * 4;  // above the texts
    return std::vector<int>{p[2], p[1], p[0]};
  };
  // Red and amber are the two button colours; none is the cleared buffer.
  const std::vector<int> red{255, 30, 0}, amber{250, 150, 0}, none{0, 0, 0};
  std::memset(fb->work, 0, fb->memSize);
  AddErrore(w, kErrHighSwr);  // red
  AddErrore(w, kErrComm);     // amber
  DrawError(w);
  // With two codes the oldest, kErrHighSwr, sits at x 700, the newer one at 600, and x 450 stays
  // empty.
  EXPECT_EQ(colourAt(700), red);
  EXPECT_EQ(colourAt(600), amber);
  EXPECT_EQ(colourAt(450), none);
  // Eight more codes make ten active, more than the six buttons.
  for (int code : {kErrTuneTimeout, kErrTuneSwr, kErrMicroReset, kErrPwrIn, kErrRixExtio,
                   kErrTuneMaxSwr, kErrBandStandby, kErrRemoteCat})
    AddErrore(w, code);
  std::memset(fb->work, 0, fb->memSize);
  DrawError(w);
  // Newest (20, amber) at the left; the sixth newest (16, amber) at the
  // right, and 3 (red) beside it.
  EXPECT_EQ(colourAt(60), amber);
  EXPECT_EQ(colourAt(450), amber);
  EXPECT_EQ(colourAt(600), red);
  EXPECT_EQ(colourAt(700), amber);
  // Under the band table overlay DrawError leaves at least the left button undrawn.
  w.ui.overlayFlags = kOverlayBandTable;
  std::memset(fb->work, 0, fb->memSize);
  DrawError(w);
  EXPECT_EQ(colourAt(60), none);
}

}  // namespace

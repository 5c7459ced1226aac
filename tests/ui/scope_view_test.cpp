// The spectrum view: scale labels, the mapping of levels and columns to the
// screen, the columns view 5 reads, and the frequency text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/scope_view.h"
#include "ui/ui_fixture.h"
#include "ui/work_image.h"

namespace {

using ui_test::UiTest;

// Exercises the spectrum view. It checks CurrentGrid geometry for the default view and view 5, the
// scale labels from GridLabels, and how CalculatePoint maps a level and column to screen
// coordinates. It also checks which trace entries DrawGrid reads in view 5, the frequency text
// from FormatFrequency, and that nothing is drawn under an overlay. labels reads a run of labels
// from a given index, fillTrace sets every trace entry under serMut, and white tests a work-buffer
// pixel by its first three bytes at four bytes per pixel. Tests that switch ViewType call
// SetWorkImg before reading the grid.
class SpectrumTest : public UiTest {
 protected:
  std::vector<std::string> labels(int first, int count) {
    GridLabel all[kGridLabelsMax];
    int n = GridLabels(w, CurrentGrid(w), all);
    std::vector<std::string> out;
    // Stops at the count GridLabels returns, so asking past it gives a shorter vector.
    for (int i = first; i < first + count && i < n; ++i) out.push_back(all[i].text);
    return out;
  }
  void fillTrace(float level) {
    std::lock_guard<std::mutex> lock(w.trx.serMut);
    for (float& l : w.trx.spectrumTrace) l = level;
  }
  bool white(int x, int y) {
    const uint8_t* p = fb->work + y * fb->lineSize + x * 4;
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
};

TEST_F(SpectrumTest, GeometryOfBothViews) {
  SpectrumGrid g = CurrentGrid(w);
  EXPECT_EQ(g.r_x, 43);
  EXPECT_EQ(g.r_y, 17);
  EXPECT_EQ(g.bound_right, 758);
  EXPECT_EQ(g.b_bottom, 230);
  w.ui.ViewType = 5;
  SetWorkImg(w);
  g = CurrentGrid(w);
  EXPECT_EQ(g.r_x, 86);
  EXPECT_EQ(g.bound_right, 758);
  EXPECT_EQ(g.xRangeEnd, 427);
}

// Index 0 is the unit label and the next 11 are the level lines. By default they run 0 to -100 in
// tens; with reference -20 and 5 per division they run -20 to -70.
TEST_F(SpectrumTest, LevelLabelsFollowTheReference) {
  EXPECT_EQ(labels(0, 1), std::vector<std::string>{"dBm"});
  EXPECT_EQ(labels(1, 11), (std::vector<std::string>{"0", "-10", "-20", "-30", "-40", "-50",
                                                     "-60", "-70", "-80", "-90", "-100"}));
  w.ui.RefLevelPlot = -20;
  w.ui.RefPosPlot = 10;
  w.ui.PointDivPlot = 5;
  EXPECT_EQ(labels(1, 11), (std::vector<std::string>{"-20", "-25", "-30", "-35", "-40", "-45",
                                                     "-50", "-55", "-60", "-65", "-70"}));
}

// The offset labels start at index 12. The default view has 17, from -80 to +80 with 0 at the
// ninth; view 5 has nine, from -40 to +40.
TEST_F(SpectrumTest, OffsetLabels) {
  std::vector<std::string> whole = labels(12, 17);
  EXPECT_EQ(whole.front(), "-80");
  EXPECT_EQ(whole[8], "0");
  EXPECT_EQ(whole.back(), "+80");
  w.ui.ViewType = 5;
  SetWorkImg(w);
  EXPECT_EQ(labels(12, 9), (std::vector<std::string>{"-40", "-30", "-20", "-10", "0", "+10",
                                                    "+20", "+30", "+40"}));
}

TEST_F(SpectrumTest, LevelsOutsideTheScaleSitOnItsLines) {
  const SpectrumGrid g = CurrentGrid(w);
  const struct {
    float level;
    float y;
  } cases[] = {{0.0f, 60.0f},   {15.0f, 60.0f},  {-100.0f, 230.0f}, {-150.0f, 230.0f},
               {-50.0f, 145.0f}, {NAN, 230.0f},  {INFINITY, 60.0f}, {-INFINITY, 230.0f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(CalculatePoint(g, -100.0f, 0.0f, 0.0f, c.level).y, c.y) << c.level;
  EXPECT_FLOAT_EQ(CalculatePoint(g, -100.0f, 0.0f, 0.0f, 0.0f).x, 70.0f);
  // Column 0 maps to x 70 and column 427 to 344 pixels further right.
  EXPECT_FLOAT_EQ(CalculatePoint(g, -100.0f, 0.0f, 427.0f, 0.0f).x, 70.0f + 344.0f);
}

// View 5 draws trace entries 213..639: a level at the top in entry 213 shows
// at the left end of the top line, one in entry 639 at its right end.
TEST_F(SpectrumTest, ViewFiveReadsTheCentralEntries) {
  w.ui.ViewType = 5;
  SetWorkImg(w);
  // Spikes just outside the window, at 212 and 640, must light neither end of the top line.
  for (int spike : {212, 640}) {
    fillTrace(-100.0f);
    {
      std::lock_guard<std::mutex> lock(w.trx.serMut);
      w.trx.spectrumTrace[spike] = 0.0f;
    }
    DrawGrid(w);
    EXPECT_FALSE(white(70, 60)) << spike;
    EXPECT_FALSE(white(756, 60)) << spike;
  }
  fillTrace(-100.0f);
  {
    std::lock_guard<std::mutex> lock(w.trx.serMut);
    w.trx.spectrumTrace[213] = 0.0f;
    w.trx.spectrumTrace[639] = 0.0f;
  }
  SetWorkImg(w);
  DrawGrid(w);
  EXPECT_TRUE(white(70, 60));
  EXPECT_TRUE(white(756, 60));
}

TEST_F(SpectrumTest, OffsetPlotShiftsEveryLevel) {
  // A trace of -110 shifted by the offset 60 is -50, so it draws on row 145, as in the mapping
  // test.
  fillTrace(-110.0f);
  w.ui.OffsetPlot = 60.0;
  DrawGrid(w);
  EXPECT_TRUE(white(400, 145));
}

TEST_F(SpectrumTest, FrequencyTexts) {
  const struct {
    int32_t hz;
    const char* text;
  } cases[] = {{7100000, "7.100MHz"}, {999999, "999.999kHz"}, {1000, "1.000kHz"},
               {999, "999Hz"},        {1, "1Hz"},             {0, ""},
               {-5, ""},              {1000000, "1.000MHz"}};
  // Below 1000 the text is plain hertz, then kHz with three decimals, and MHz from 1000000 on.
  // Zero and negative values give an empty string that overwrites the "x".
  for (const auto& c : cases) {
    char s[32] = "x";
    FormatFrequency(c.hz, s, sizeof s);
    EXPECT_STREQ(s, c.text) << c.hz;
  }
}

TEST_F(SpectrumTest, NothingUnderAnOverlay) {
  // The buffer is cleared first, so any lit pixel afterwards must come from DrawGrid.
  std::memset(fb->work, 0, fb->memSize);
  w.ui.overlayFlags = kOverlayStatus;
  DrawGrid(w);
  EXPECT_TRUE(display_test::LitPixels(fb, fb->work).empty());
}

}  // namespace

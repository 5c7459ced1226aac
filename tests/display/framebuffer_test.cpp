/*
 * Tests the framebuffer layer on a bench device. The device is installed behind the platform seam
 * and opened through fbInit, inside a temporary root that collects log lines and commands. The
 * tests cover the geometry for each pixel depth, the refusals and their log lines, and the bytes
 * each format stores. They also check the drawing primitives on the work and back buffers,
 * including how lines wrap and clip. Presentation follows two steps: fbSetBack copies the
 * background into work, then fbRealize copies work to the screen. Over many frames the screen must
 * stay equal to a full copy, while writing only the changed bytes.
 */
#include "display/framebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/works.h"
#include "display/display_fixture.h"
#include "stand_in_services.h"

using display_test::Display;
using display_test::LitPixels;
using display_test::PixelSet;
using display_test::PixelsText;

namespace {

bool logged(testing_support::TestRoot& root, const std::string& line) {
  return root.logged(line, true);
}

// memSize is bpp times pixels over 8, not lineSize times height. At 15 bpp that is 720000 bytes,
// against 1600 * 480 = 768000. At 4 bpp it is 192000 with a one-byte pixel.
TEST(FbInit, GeometryPerPixelFormat) {
  struct Case {
    uint32_t bpp;
    uint32_t pixelSize;
  } cases[] = {{32, 4}, {24, 3}, {16, 2}, {15, 2}, {8, 1}, {4, 1}};
  for (const Case& c : cases) {
    testing_support::TestRoot root;
    Display d(800, 480, c.bpp);
    FrameBuffer* fb = d.open();
    ASSERT_NE(fb, nullptr) << c.bpp;
    EXPECT_EQ(fb->width, 800u);
    EXPECT_EQ(fb->height, 480u);
    EXPECT_EQ(fb->pixelSize, c.pixelSize) << c.bpp;
    EXPECT_EQ(fb->lineSize, 800u * c.pixelSize);
    EXPECT_EQ(fb->memSize, c.bpp * 800u * 480u / 8);
    // Panning back to the first page, the only setting changed.
    EXPECT_EQ(d.device().lastPut().xoffset, 0u);
    EXPECT_EQ(d.device().lastPut().yoffset, 0u);
    EXPECT_EQ(d.device().lastPut().bits_per_pixel, c.bpp);
    EXPECT_TRUE(logged(root, "info: Pixel size =" + std::to_string(c.pixelSize)));
    EXPECT_TRUE(logged(root, "info: Screen Size x: 800, y: 480, Pixel Size " +
                                 std::to_string(c.pixelSize) +
                                 " Line size: " + std::to_string(800 * c.pixelSize) +
                                 ", Mem size: " + std::to_string(c.bpp * 800 * 480 / 8)))
        << c.bpp;
    // The first command run is the ANSI sequence that hides the terminal cursor on tty0.
    EXPECT_EQ(root.platform().commands().at(0), "/bin/echo -e -n '\\e[?25l' >/dev/tty0");
  }
}

// Each failing step logs its own lines, and the device must be closed afterwards. The 12 bpp case
// fails nothing on the device, yet is refused as an unknown format.
TEST(FbInit, RefusalsAreLoggedAndCloseTheDevice) {
  using Fail = sim::BenchFrameBuffer::Fail;
  struct Case {
    Fail fail;
    uint32_t bpp;
    std::vector<std::string> messages;
  } cases[] = {
      {Fail::Open, 32, {"error: Unable to read framebuffer device: /dev/fb0"}},
      {Fail::GetInfo,
       32,
       {"error: Unable to read screen info.",
        "error: Do you have read+write privilages to /dev/fb0?"}},
      {Fail::PutInfo,
       32,
       {"error: Unable to change screen data", "error: Do you have write privilages to /dev/fb0?",
        "error: Does your video card support double buffering?"}},
      {Fail::Map,
       32,
       {"error: Unable to map shared memory",
        "error: Make sure, that you have compiled shared memory support into your kernel."}},
      {Fail::None, 12, {"error: Unknown pixel format"}},
  };
  for (const Case& c : cases) {
    testing_support::TestRoot root;
    Display d(800, 480, c.bpp);
    d.device().setFailure(c.fail);
    EXPECT_EQ(d.open(), nullptr) << c.messages[0];
    for (const std::string& m : c.messages) EXPECT_TRUE(logged(root, m)) << m;
    EXPECT_FALSE(d.device().isOpen()) << c.messages[0];
  }
}

// At 32 bpp the bytes are blue, green, red, then zero, so 10,20,30 is stored as 30,20,10,0. At 16
// bpp the format is little-endian RGB565. For example, 0x0F,0x1C,0x07 gives red 1, green 7 and
// blue 0. That is (1<<11)|(7<<5) = 0x08E0, stored as E0 08.
TEST(PixelLayout, BytesInMemoryPerDisplay) {
  struct Case {
    uint32_t bpp;
    uint8_t r, g, b;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {32, 255, 0, 0, {0x00, 0x00, 0xFF, 0x00}},
      {32, 10, 20, 30, {30, 20, 10, 0x00}},
      {16, 255, 0, 0, {0x00, 0xF8}},
      {16, 0, 0, 255, {0x1F, 0x00}},
      {16, 0, 255, 0, {0xE0, 0x07}},
      {16, 0x0F, 0x1C, 0x07, {0xE0, 0x08}},
  };
  for (const Case& c : cases) {
    testing_support::TestRoot root;
    Display d(800, 480, c.bpp);
    FrameBuffer* fb = d.open();
    ASSERT_NE(fb, nullptr);
    // Pixel (2, 1), so that the row and column arithmetic shows too.
    DrawLine(2, 1, 3, 1, c.r, c.g, c.b, fb, kTargetWork);
    // This is one row down and two pixels in, the address of pixel (2, 1). Only that pixel is
    // checked, though the line may also light (3, 1).
    const uint8_t* p = fb->work + fb->lineSize + 2 * fb->pixelSize;
    EXPECT_EQ(std::vector<uint8_t>(p, p + fb->pixelSize), c.bytes)
        << c.bpp << " bpp " << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

class Primitives : public ::testing::Test {
 protected:
  void SetUp() override {
    fb_ = display_.open();
    ASSERT_NE(fb_, nullptr);
  }
  PixelSet work() const { return LitPixels(fb_, fb_->work); }

  // root_ is declared before display_, so it is built first and destroyed last, after the display
  // has released the framebuffer.
  testing_support::TestRoot root_;
  Display display_;
  FrameBuffer* fb_ = nullptr;
};

TEST_F(Primitives, LinePixels) {
  struct Case {
    int x0, y0, x1, y1;
    PixelSet expected;
  } cases[] = {
      {5, 5, 5, 5, {}},
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {10, 4, 10, 7, {{10, 4}, {10, 5}, {10, 6}, {10, 7}}},
      {4, 4, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      // Past the right edge the line goes on at the start of the next row.
      {797, 10, 801, 10, {{797, 10}, {798, 10}, {799, 10}, {0, 11}, {1, 11}}},
      // Above the first row and past the last one only the buffer's pixels.
      {0, -2, 0, 1, {{0, 0}, {0, 1}}},
      {799, 478, 799, 481, {{799, 478}, {799, 479}}},
  };
  // A zero-length line draws nothing, but otherwise both ends are included, whichever the
  // direction. Pixels are addressed linearly, so x past 799 continues on the next row. Anything
  // before the buffer's start or past its end is dropped.
  for (const Case& c : cases) {
    std::memset(fb_->work, 0, fb_->memSize);
    DrawLine(c.x0, c.y0, c.x1, c.y1, 255, 255, 255, fb_, kTargetWork);
    EXPECT_EQ(work(), c.expected) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << ": "
                                  << PixelsText(work());
  }
}

TEST_F(Primitives, HorizontalLineExcludesItsEnd) {
  struct Case {
    int x0, y, x1;
    PixelSet expected;
  } cases[] = {
      {2, 3, 5, {{2, 3}, {3, 3}, {4, 3}}},         {5, 3, 5, {}},   {6, 3, 2, {}},
      {798, 0, 801, {{798, 0}, {799, 0}, {0, 1}}}, {0, 480, 3, {}},
  };
  // Here the end x is excluded, and x1 <= x0 draws nothing. From 798 to 801 it lights 798, 799,
  // and then x 800, which lands at (0, 1). Row 480 lies past the buffer and draws nothing.
  for (const Case& c : cases) {
    std::memset(fb_->work, 0, fb_->memSize);
    DrawHorizontalLine(c.x0, c.y, c.x1, 9, 9, 9, fb_, kTargetWork);
    EXPECT_EQ(work(), c.expected) << c.x0 << " " << c.y << " " << c.x1;
  }
}

TEST_F(Primitives, FullCircleArcIsClosed) {
  // A full 360-degree arc of radius 40 about (200, 200). The checks below need every pixel within
  // 1.5 of the radius and at least two neighbours each, with no gaps.
  DrawArc(200, 200, 40, 0, 360, 255, 255, 255, fb_, kTargetWork);
  PixelSet circle = work();
  // Starts and ends on the positive x axis.
  EXPECT_EQ(circle.count({240, 200}), 1u);
  // A closed ring: every pixel touches at least two others.
  for (const auto& [x, y] : circle) {
    int neighbours = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if ((dx != 0 || dy != 0) && circle.count({x + dx, y + dy}) != 0) ++neighbours;
    EXPECT_GE(neighbours, 2) << x << "," << y;
  }
  // Every pixel lies on the circle, to within the rounding.
  for (const auto& [x, y] : circle) {
    double r = std::hypot(x - 200.0, y - 200.0);
    EXPECT_NEAR(r, 40.0, 1.5) << x << "," << y;
  }
  // A quarter arc runs counter-clockwise: from the right to the top.
  std::memset(fb_->work, 0, fb_->memSize);
  DrawArc(200, 200, 40, 0, 90, 255, 255, 255, fb_, kTargetWork);
  PixelSet quarter = work();
  EXPECT_EQ(quarter.count({240, 200}), 1u);
  // Angles grow toward smaller y, so 90 degrees lands at (200, 160), above the centre.
  EXPECT_EQ(quarter.count({200, 160}), 1u);
  for (const auto& [x, y] : quarter) EXPECT_TRUE(x >= 200 && y <= 200) << x << "," << y;
}

TEST_F(Primitives, RectangleAndBox) {
  Works works{sim::StandInServices()};
  works.proc.fbCtx = fb_;
  // DrawRect draws through works.proc.fbCtx into the work buffer. The outline includes both
  // corners: x 1 to 4 and y 1 to 3, with a hollow middle row.
  DrawRect(works, 1, 1, 4, 3, 255, 0, 0);
  EXPECT_EQ(
      work(),
      (PixelSet{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}));
  // Corners in any order; the far edges are not filled.
  FillBox(12, 14, 10, 12, 0, 0, 255, fb_, kTargetBack);
  EXPECT_EQ(LitPixels(fb_, fb_->back), (PixelSet{{10, 12}, {11, 12}, {10, 13}, {11, 13}}));
  const uint8_t* p = fb_->back + 13 * fb_->lineSize + 11 * 4;
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{255, 0, 0, 0}));
}

TEST_F(Primitives, FrameStartsFromBackgroundAndIsPresentedWhole) {
  DrawLine(0, 0, 9, 0, 1, 2, 3, fb_, kTargetBack);
  DrawLine(0, 5, 9, 5, 4, 5, 6, fb_, kTargetWork);
  // fbSetBack overwrites work with the back buffer, dropping the line just drawn on row 5. Nothing
  // is presented until fbRealize.
  fbSetBack(fb_);
  EXPECT_EQ(std::memcmp(fb_->work, fb_->back, fb_->memSize), 0);
  EXPECT_EQ(display_.device().frameCount(), 0u);
  fbRealize(fb_);
  uint64_t frames = 0;
  std::vector<uint8_t> shown = display_.device().lastFrame(&frames);
  EXPECT_EQ(frames, 1u);
  ASSERT_EQ(shown.size(), fb_->memSize);
  EXPECT_EQ(std::memcmp(shown.data(), fb_->back, fb_->memSize), 0);
  EXPECT_EQ(std::memcmp(fb_->screen, fb_->back, fb_->memSize), 0);
}

TEST(Primitives16, BoxesAndTextNeedThirtyTwoBits) {
  testing_support::TestRoot root;
  Display d(800, 480, 16);
  FrameBuffer* fb = d.open();
  ASSERT_NE(fb, nullptr);
  // On a 16-bit display FillBox leaves the buffer untouched, while DrawLine still draws.
  FillBox(0, 0, 10, 10, 255, 255, 255, fb, kTargetWork);
  EXPECT_TRUE(LitPixels(fb, fb->work).empty());
  DrawLine(0, 0, 0, 2, 255, 255, 255, fb, kTargetWork);
  EXPECT_EQ(LitPixels(fb, fb->work), (PixelSet{{0, 0}, {0, 1}, {0, 2}}));
}

}  // namespace

// Presenting writes only what changed, and the screen stays byte for byte
// what a full copy would give, over a sequence of frames.
namespace {

TEST(FrameBufferRealize, ChangedSpansKeepTheScreenEqualToAFullCopy) {
  testing_support::TestRoot root;
  display_test::Display display;
  FrameBuffer* fb = display.open();
  ASSERT_NE(fb, nullptr);
  std::vector<uint8_t> expected(fb->memSize);
  uint32_t seed = 12345;
  // A fixed linear congruential generator, so every run draws the same frames.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (uint32_t i = 0; i < fb->memSize; ++i) fb->back[i] = uint8_t(next() >> 16);
  fbSetBack(fb);
  fbRealize(fb);
  // The first presentation writes the whole buffer, since nothing has been shown yet.
  EXPECT_EQ(fb->realizedBytes, fb->memSize);
  for (int frame = 0; frame < 60; ++frame) {
    fbSetBack(fb);
    // Lines, single pixels, the first and the last byte of the frame.
    const int x = int(next() % 800), y = int(next() % 480);
    DrawLine(x, y, int(next() % 800), int(next() % 480), 255, uint8_t(frame), 0, fb, kTargetWork);
    // Writes one 4-byte pixel at a random pixel-aligned offset in work.
    StorePixel(fb->work + (next() % (fb->memSize / 4)) * 4, 4, 1, 2, uint8_t(frame));
    // The frame's first and last bytes are flipped on some frames, so changes at both ends of the
    // buffer are covered.
    if (frame % 7 == 0) fb->work[0] ^= 0xFF;
    if (frame % 11 == 0) fb->work[fb->memSize - 1] ^= 0x01;
    if (frame % 13 == 0) FillBox(0, 100, 800, 140, 9, 9, 9, fb, kTargetWork);
    std::memcpy(expected.data(), fb->work, fb->memSize);
    fbRealize(fb);
    ASSERT_EQ(std::memcmp(fb->screen, expected.data(), fb->memSize), 0) << frame;
    ASSERT_LE(fb->realizedBytes, fb->memSize);
  }
  // An unchanged frame writes nothing; one pixel writes one pixel.
  fbRealize(fb);
  EXPECT_EQ(fb->realizedBytes, 0u);
  // Offset 4 * 801 is pixel (1, 1), since a row is 800 pixels. Exactly those 4 bytes must be
  // written.
  StorePixel(fb->work + 4 * 801, 4, 7, 7, 7);
  fbRealize(fb);
  EXPECT_EQ(fb->realizedBytes, 4u);
  EXPECT_EQ(std::memcmp(fb->screen, fb->work, fb->memSize), 0);
}

TEST(FrameBufferRealize, SixteenBitDisplaysCopyWholePixels) {
  testing_support::TestRoot root;
  display_test::Display display(320, 240, 16);
  FrameBuffer* fb = display.open();
  ASSERT_NE(fb, nullptr);
  fbRealize(fb);
  DrawLine(3, 3, 100, 50, 255, 0, 0, fb, kTargetWork);
  fbRealize(fb);
  // An even byte count means that only whole 2-byte pixels were copied.
  EXPECT_EQ(fb->realizedBytes % 2, 0u);
  EXPECT_EQ(std::memcmp(fb->screen, fb->work, fb->memSize), 0);
}

}  // namespace

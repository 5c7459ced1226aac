/*
 * Checks that getPng reads the PNG named by ui.imageName from the working directory into the frame
 * buffer. It writes into the back buffer for target 1, and into the working buffer for target 0,
 * which is then presented. A fixture opens a test display and fills the two buffers with different
 * bytes so untouched pixels show. It then writes encoded pictures under the test root and runs
 * each load from that root's pictures folder. A picture that is not 8-bit RGBA, is too large, is
 * badly placed, is unreadable or is missing must log a given error line and leave the back buffer
 * untouched.
 */
#include "display/png_image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/works.h"
#include "display/display_fixture.h"
#include "png_write.h"
#include "stand_in_services.h"

using display_test::Display;

namespace {

// An RGBA picture whose pixel (x, y) is (x, y, x + y, 255 - x), 8 bits each.
std::string rgbaPicture(uint32_t w, uint32_t h, int bitDepth = 8) {
  // Each 8-bit value is pushed bitDepth / 8 times, so at depth 16 a channel value v becomes the
  // two bytes v, v.
  const int bytes = bitDepth / 8;
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint8_t v : {uint8_t(x), uint8_t(y), uint8_t(x + y), uint8_t(255 - x)})
        for (int i = 0; i < bytes; ++i) raw.push_back(v);
  return sim::EncodePng(w, h, PNG_COLOR_TYPE_RGB_ALPHA, bitDepth, raw);
}

std::string picture(uint32_t w, uint32_t h, int colorType, int bitDepth) {
  // Grey and palette pictures take one channel, and every sample byte is 0x5A; the tests using
  // this look only at how the picture is refused.
  int channels = colorType == PNG_COLOR_TYPE_RGB         ? 3
                 : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                                                         : 1;
  std::vector<uint8_t> raw(size_t(w) * h * channels * bitDepth / 8, 0x5A);
  return sim::EncodePng(w, h, colorType, bitDepth, raw);
}

// Pictures are read from the working directory: the tests run in the
// root's picture folder.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    // With a null buffer and size 0, glibc's getcwd allocates the path itself, so it is copied and
    // then freed; if the call fails, "/" is restored instead.
    char* cwd = getcwd(nullptr, 0);
    old_ = cwd != nullptr ? cwd : "/";
    free(cwd);
    EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
  }
  // Returns to the saved directory when the object goes out of scope, so later tests start where
  // they began.
  ~InDirectory() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    fb_ = display_.open();
    ASSERT_NE(fb_, nullptr);
    // getPng draws through this frame buffer, so it must be set before any load.
    works_->proc.fbCtx = fb_;
    // A background to tell untouched pixels by.
    std::memset(fb_->back, 0xEE, fb_->memSize);
    // A different fill from the back buffer, so a write into the wrong buffer shows.
    std::memset(fb_->work, 0xDD, fb_->memSize);
  }

  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(sim::WriteFile(root_.path("/pictures/" + name), bytes));
  }
  // The name is given without extension, and the logged messages show ".png" appended.
  void load(const char* name, int target) {
    copyText(works_->ui.imageName, name);
    getPng(*works_, target);
  }
  bool logged(const std::string& line) { return root_.logged(line, true); }
  // Finds pixel (x, y) from the line stride and the bytes per pixel, with no bounds check.
  const uint8_t* backPixel(int x, int y) const {
    return fb_->back + y * fb_->lineSize + x * fb_->pixelSize;
  }
  std::vector<uint8_t> bytes4(const uint8_t* p) const { return {p[0], p[1], p[2], p[3]}; }

  testing_support::TestRoot root_;
  // Members are built in declaration order, so the root exists before this changes into its
  // folder. They are destroyed in reverse, so the old directory is restored before the root goes.
  InDirectory inPictures_{root_.path("/pictures")};
  Display display_;
  FrameBuffer* fb_ = nullptr;
  std::unique_ptr<Works> works_ = std::make_unique<Works>(sim::StandInServices());
};

TEST_F(Pictures, FullScreenRgbaLoadsIntoTheBackgroundAlphaIgnored) {
  std::vector<uint8_t> raw(800 * 480 * 4, 0);
  for (size_t i = 0; i < raw.size(); i += 4) raw[i + 3] = 0;  // fully transparent
  raw[0] = 10, raw[1] = 20, raw[2] = 30;                      // pixel (0, 0)
  size_t last = (479 * 800 + 799) * 4;
  raw[last] = 200, raw[last + 1] = 100, raw[last + 2] = 50;
  put("full.png", sim::EncodePng(800, 480, PNG_COLOR_TYPE_RGB_ALPHA, 8, raw));
  load("full", 1);
  // The frame holds blue, green, red and then a zero byte, so RGB 10, 20, 30 lands as 30, 20, 10,
  // 0 and the source alpha is dropped.
  EXPECT_EQ(bytes4(backPixel(0, 0)), (std::vector<uint8_t>{30, 20, 10, 0}));
  EXPECT_EQ(bytes4(backPixel(799, 479)), (std::vector<uint8_t>{50, 100, 200, 0}));
  // A black source pixel replaces the 0xEE background, showing that the whole 800 by 480 area is
  // copied.
  EXPECT_EQ(bytes4(backPixel(400, 200)), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Nothing presented, the working buffer untouched.
  EXPECT_EQ(display_.device().frameCount(), 0u);
  EXPECT_EQ(fb_->work[0], 0xDD);
}

TEST_F(Pictures, SmallerPictureFillsOnlyItsCorner) {
  put("quarter.png", rgbaPicture(400, 240));
  load("quarter", 1);
  // Source pixel (x, y) is R = x, G = y, B = x + y, each cut to 8 bits, so in the frame it reads
  // {x + y, y, x, 0}. At (399, 239), 638 becomes 126 and 399 becomes 143.
  struct Probe {
    int x, y;
    std::vector<uint8_t> bytes;
  } probes[] = {
      {0, 0, {0, 0, 0, 0}},
      {399, 239, {uint8_t(399 + 239), 239, uint8_t(399), 0}},
      {12, 34, {46, 34, 12, 0}},
      {400, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
      {0, 240, {0xEE, 0xEE, 0xEE, 0xEE}},
      {799, 479, {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(bytes4(backPixel(p.x, p.y)), p.bytes) << p.x << "," << p.y;
}

TEST_F(Pictures, WorkingBufferTargetIsPresented) {
  put("small.png", rgbaPicture(16, 8));
  load("small", 0);
  // At 4 bytes per pixel and 800 pixels per line, pixel (3, 5) starts at (5 * 800 + 3) * 4 =
  // 16012; byte 2 is red, which is x = 3.
  EXPECT_EQ(fb_->work[(5 * 800 + 3) * 4 + 2], 3);  // red of pixel (3, 5)
  EXPECT_EQ(fb_->back[0], 0xEE);
  uint64_t frames = 0;
  std::vector<uint8_t> shown = display_.device().lastFrame(&frames);
  EXPECT_EQ(frames, 1u);
  EXPECT_EQ(std::memcmp(shown.data(), fb_->work, fb_->memSize), 0);
}

TEST_F(Pictures, RefusedPicturesLeaveTheBackgroundAlone) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file at all
    std::string message;
  } cases[] = {
      {"grey", picture(8, 8, PNG_COLOR_TYPE_GRAY, 8),
       "error: grey.png image has 8 pixels not 4 or color_type is 0 not 6"},
      {"palette", picture(8, 8, PNG_COLOR_TYPE_PALETTE, 8),
       "error: palette.png image has 8 pixels not 4 or color_type is 3 not 6"},
      {"rgb", picture(8, 8, PNG_COLOR_TYPE_RGB, 8),
       "error: rgb.png image has 8 pixels not 4 or color_type is 2 not 6"},
      {"deep", rgbaPicture(8, 8, 16),
       "error: deep.png image has 16 pixels not 4 or color_type is 6 not 6"},
      {"wide", rgbaPicture(801, 1), "error: wide.png image has 801 cols not 800"},
      {"tall", rgbaPicture(1, 481), "error: tall.png image has 481 rows not 480"},
      {"text", "this is not a picture\n", "error: text.png image is not a PNG file"},
      {"short", "\x89PNG", "error: short.png image is not a PNG file"},
      {"cut", rgbaPicture(64, 64).substr(0, 120), "error: cut.png error during reading image"},
      {"headless", rgbaPicture(8, 8).substr(0, 20), "error: headless.png error during init_io"},
      {"missing", "", "error: missing.png image could not be opened"},
  };
  // The expected lines quote the picture's bit depth and colour type against 4 and 6 on this
  // 32-bit frame. Nothing in the loop draws, so the 0xEE check holds for each case in turn.
  for (const Case& c : cases) {
    // An empty byte string writes no file, so the open fails.
    if (!c.bytes.empty()) put(std::string(c.name) + ".png", c.bytes);
    load(c.name, 1);
    EXPECT_TRUE(logged(c.message)) << c.name;
    EXPECT_TRUE(std::all_of(fb_->back, fb_->back + fb_->memSize, [](uint8_t b) {
      return b == 0xEE;
    })) << c.name;
  }
  EXPECT_EQ(display_.device().frameCount(), 0u);
}

TEST_F(Pictures, PlacedPartlyOffTheScreenIsRefused) {
  put("corner.png", rgbaPicture(400, 240));
  // A 400-wide picture at x 401 would end at column 801, past the 800 columns.
  works_->display.imageX = 401;
  load("corner", 1);
  EXPECT_TRUE(logged("error: corner.png image does not fit at 401, 0"));
  EXPECT_TRUE(
      std::all_of(fb_->back, fb_->back + fb_->memSize, [](uint8_t b) { return b == 0xEE; }));
  // At an offset that fits, the picture moves with it.
  works_->display.imageX = 400;
  works_->display.imageY = 240;
  load("corner", 1);
  EXPECT_EQ(bytes4(backPixel(400 + 12, 240 + 34)), (std::vector<uint8_t>{46, 34, 12, 0}));
}

// Built by hand because this display is 16 bits deep, where the expected line asks for 2 in place
// of 4.
TEST(PicturesOn16Bits, AreRefused) {
  testing_support::TestRoot root;
  Display display(800, 480, 16);
  FrameBuffer* fb = display.open();
  ASSERT_NE(fb, nullptr);
  auto works = std::make_unique<Works>(sim::StandInServices());
  works->proc.fbCtx = fb;
  // Constructed after the root so that its pictures folder exists; the relative file name below is
  // written into that folder.
  InDirectory inPictures(root.path("/pictures"));
  ASSERT_TRUE(sim::WriteFile("p.png", rgbaPicture(4, 4)));
  copyText(works->ui.imageName, "p");
  getPng(*works, 1);
  auto lines = root.platform().logLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "error: p.png image has 8 pixels not 2 or color_type is 6 not 6"),
            lines.end());
}

}  // namespace

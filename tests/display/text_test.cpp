/*
 * Tests the text layer: the UTF-8 stepper utf8_get_next_char, the per-byte blend BlendByte, and
 * putString and getStringSpace, which draw and measure strings with FreeType faces held in
 * numbered font slots. A fixture copies DejaVu Sans beneath a test root, loads it at 20 and 30
 * pixels into slots 8 and 9, and opens a test display. Drawn frames are compared byte for byte
 * against a reference that renders the same code points through FreeType with the same blend. In
 * this way positioning, clipping, caching and decoding are all checked against one model. Font
 * table loading and unusable slots are checked separately.
 */
#include "display/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "display/display_fixture.h"
#include "display/font_table.h"

using display_test::Display;
using display_test::LitPixels;

namespace {

namespace fs = std::filesystem;

// One decoder step: the validity flag, the code point and the number of bytes the step consumed.
struct Step {
  int valid;
  uint32_t code;
  int32_t advance;
  bool operator==(const Step& o) const {
    return valid == o.valid && code == o.code && advance == o.advance;
  }
};

// Calls the decoder until it returns -1, recording each step with the distance pos moved.
std::vector<Step> decodeAll(const std::string& bytes) {
  std::vector<Step> steps;
  int32_t pos = 0;
  auto len = static_cast<int32_t>(bytes.size());
  for (;;) {
    // Sentinel values, so a step that leaves valid or code unwritten cannot match an expected
    // result.
    int valid = -5;
    uint32_t code = 0xDEAD;
    int32_t before = pos;
    int r = utf8_get_next_char(reinterpret_cast<const uint8_t*>(bytes.data()), len, &pos, &valid,
                               &code);
    // -1 marks the end of the input; any other result must be 1.
    if (r == -1) break;
    EXPECT_EQ(r, 1);
    steps.push_back({valid, code, pos - before});
    // Stops a decoder that fails to advance from looping without end.
    if (steps.size() > bytes.size()) break;  // never more steps than bytes
  }
  return steps;
}

// Invalid steps report valid 0 and code 0. A lead byte that cannot begin a well-formed sequence
// (overlong forms, surrogates, values past U+10FFFF) is skipped alone, so each of its bytes
// becomes its own invalid step. A sequence that begins well but is cut off or broken consumes the
// bytes that matched, such as 2 in the cut-after-two case. Decoding then resumes at the byte that
// broke it.
TEST(Utf8, StrictDecodingOneStepAtATime) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Step> steps;
  } cases[] = {
      {"empty", "", {}},
      {"ascii", "Az", {{1, 'A', 1}, {1, 'z', 1}}},
      {"e acute", "\xC3\xA9", {{1, 0xE9, 2}}},
      {"lone lead at the end", "A\xC3", {{1, 'A', 1}, {0, 0, 1}}},
      {"two-byte lead before ascii",
       "\xC3"
       "A",
       {{0, 0, 1}, {1, 'A', 1}}},
      {"overlong two-byte", "\xC0\x80", {{0, 0, 1}, {0, 0, 1}}},
      {"overlong three-byte", "\xE0\x80\x80", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
      {"smallest three-byte", "\xE0\xA0\x80", {{1, 0x800, 3}}},
      {"euro sign", "\xE2\x82\xAC", {{1, 0x20AC, 3}}},
      {"surrogate", "\xED\xA0\x80", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
      {"three-byte cut after two", "\xE2\x82", {{0, 0, 2}}},
      {"three-byte lead at the end", "\xE2", {{0, 0, 1}}},
      {"three-byte bad third",
       "\xE2\x82"
       "A",
       {{0, 0, 2}, {1, 'A', 1}}},
      {"four-byte", "\xF0\x9F\x98\x80", {{1, 0x1F600, 4}}},
      {"largest code point", "\xF4\x8F\xBF\xBF", {{1, 0x10FFFF, 4}}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
      {"overlong four-byte", "\xF0\x80\x80\x80", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
      {"four-byte cut after three", "\xF0\x9F\x98", {{0, 0, 3}}},
      {"four-byte bad fourth",
       "\xF0\x9F\x98"
       "A",
       {{0, 0, 3}, {1, 'A', 1}}},
      {"four-byte bad third",
       "\xF0\x9F"
       "AB",
       {{0, 0, 2}, {1, 'A', 1}, {1, 'B', 1}}},
      {"lead above F4", "\xF5\x80", {{0, 0, 1}, {0, 0, 1}}},
      {"stray continuation", "\x80", {{0, 0, 1}}},
      {"byte FF", "\xFF", {{0, 0, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeAll(c.bytes), c.steps) << c.name;
}

// Each byte is (coverage AND component) + (255 - coverage) * old / 255 in integer division. For
// 128, 250, 100: 128 AND 250 is 128, and 127 * 100 / 255 is 49, giving 177. For 200, 100, 255: 200
// AND 100 is 64, plus 55 gives 119.
TEST(TextBlend, ColourBytes) {
  struct Case {
    uint8_t coverage, component, old, expected;
  } cases[] = {
      {128, 255, 0, 128},    // white at half coverage over black
      {255, 250, 0, 250},    // orange at full coverage: red
      {255, 150, 77, 150},   // green
      {255, 0, 200, 0},      // blue
      {0, 255, 33, 33},      // no coverage keeps the pixel
      {128, 250, 100, 177},  // the AND, not a product: 128 + 127 * 100 / 255
      {200, 100, 255, 119},  // 64 + 55
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlendByte(c.coverage, c.component, c.old), c.expected)
        << int(c.coverage) << " " << int(c.component) << " " << int(c.old);
}

// The fonts of the tests: DejaVu Sans placed under the test root, loaded into
// two slots. The reference below renders with FreeType directly.
class Text : public ::testing::Test {
 protected:
  // The slots the tests draw with, loaded at 20 and 30 pixels.
  static constexpr int kSlot = 8;
  static constexpr int kBigSlot = 9;

  // The font must be placed beneath the root before it is loaded, and slot 8 must hold a face
  // before anything is drawn.
  void SetUp() override {
    place(kDejaVuSans);
    TTFLoad(kDejaVuSans, 20, kSlot);
    TTFLoad(kDejaVuSans, 30, kBigSlot);
    ASSERT_NE(fonts::face[kSlot], nullptr);
    fb_ = display_.open();
    ASSERT_NE(fb_, nullptr);
  }

  // Copies the file at path to the same path beneath the test root, creating folders and
  // overwriting any earlier copy.
  void place(const char* path) {
    fs::path to = root_.path(path);
    fs::create_directories(to.parent_path());
    fs::copy_file(path, to, fs::copy_options::overwrite_existing);
  }

  // What the text must look like: each glyph's bitmap with its bottom row
  // at (pen y + height - bearing y) / 64 and its left column at the pen,
  // blended over `frame`.
  static void reference(FrameBuffer* fb, uint8_t* frame, FT_Face f,
                        const std::vector<uint32_t>& codes, int x, int y, uint8_t r, uint8_t g,
                        uint8_t b) {
    // FreeType positions are 26.6 fixed point, so pixels are multiplied by 64 here and divided
    // back per glyph.
    FT_Pos penX = x * 64, penY = y * 64;
    for (uint32_t code : codes) {
      ASSERT_EQ(FT_Load_Char(f, code, FT_LOAD_RENDER), 0);
      FT_GlyphSlot s = f->glyph;
      int rows = int(s->bitmap.rows), pitch = s->bitmap.pitch;
      // The glyph's lowest frame row. A glyph whose height equals its bearing rests on the
      // baseline, so at pen y 100 it ends on row 100. A glyph with height 20 * 64 and bearing 15 *
      // 64 ends on row 105.
      long bottom = (penY + s->metrics.height - s->metrics.horiBearingY) / 64;
      for (int row = 0; row < rows; ++row)
        for (int c = 0; c < pitch; ++c) {
          // Row 0 reads the bitmap's last row and is drawn at bottom, and each further row rises
          // one line.
          uint8_t a = s->bitmap.buffer[(rows - 1 - row) * pitch + c];
          const long column = penX / 64 + c;
          // Signed arithmetic, so rows above the top give a negative offset that is skipped.
          long off = (bottom - row) * long(fb->lineSize) + column * 4;
          // Columns past the right edge are dropped rather than carried onto the next line, and so
          // are offsets outside the buffer; zero coverage leaves the frame unchanged.
          if (a == 0 || column < 0 || column >= long(fb->width) || off < 0 ||
              off + 3 >= long(fb->memSize))
            continue;
          uint8_t* p = frame + off;
          // Bytes are blue, green, red, then a zero fourth byte, using the same formula tested for
          // BlendByte above.
          p[0] = uint8_t((a & b) + (255 - a) * p[0] / 255);
          p[1] = uint8_t((a & g) + (255 - a) * p[1] / 255);
          p[2] = uint8_t((a & r) + (255 - a) * p[2] / 255);
          p[3] = 0;
        }
      // Moves the pen in 26.6 units for the next code point.
      penX += s->advance.x;
      penY += s->advance.y;
    }
  }

  std::vector<uint8_t> blank() const { return std::vector<uint8_t>(fb_->memSize, 0); }
  bool workEquals(const std::vector<uint8_t>& frame) const {
    return std::memcmp(fb_->work, frame.data(), fb_->memSize) == 0;
  }

  testing_support::TestRoot root_;
  Display display_;
  FrameBuffer* fb_ = nullptr;
};

TEST_F(Text, DrawsTheGlyphsOfTheDecodedCharacters) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"ascii", "Hg 7", {'H', 'g', ' ', '7'}},
      {"e acute", "caf\xC3\xA9", {'c', 'a', 'f', 0xE9}},
      {"lone lead ends the text", "A\xC3", {'A', 0}},
      {"overlong: three invalid steps", "\xE0\x80\x80", {0, 0, 0}},
  };
  // Each case starts from black, and the lit-pixel check stops two empty frames from passing.
  // Invalid steps are expected to draw the glyph FreeType loads for code 0.
  for (const Case& c : cases) {
    std::memset(fb_->work, 0, fb_->memSize);
    putString(kSlot, 40, 100, c.text, 255, 255, 255, fb_);
    std::vector<uint8_t> expected = blank();
    reference(fb_, expected.data(), fonts::face[kSlot], c.codes, 40, 100, 255, 255, 255);
    EXPECT_FALSE(LitPixels(fb_, expected.data()).empty()) << c.name;
    EXPECT_TRUE(workEquals(expected)) << c.name;
  }
}

TEST_F(Text, WhiteOverBlackIsTheCoverageAndOrangeIsExact) {
  putString(kBigSlot, 10, 60, "M", 255, 255, 255, fb_);
  ASSERT_EQ(FT_Load_Char(fonts::face[kBigSlot], 'M', FT_LOAD_RENDER), 0);
  // Over black each colour byte is the coverage itself.
  int halfTone = 0;
  // With component 255 the AND gives the coverage itself and black adds nothing, so blue, green
  // and red are equal and the fourth byte is 0.
  for (uint32_t off = 0; off < fb_->memSize; off += 4) {
    EXPECT_EQ(fb_->work[off], fb_->work[off + 1]);
    EXPECT_EQ(fb_->work[off], fb_->work[off + 2]);
    EXPECT_EQ(fb_->work[off + 3], 0);
    if (fb_->work[off] > 0 && fb_->work[off] < 255) ++halfTone;
  }
  EXPECT_GT(halfTone, 0);  // it is anti-aliased

  // Orange over grey: fully covered pixels take the colour exactly.
  std::memset(fb_->work, 77, fb_->memSize);
  std::vector<uint8_t> grey(fb_->work, fb_->work + fb_->memSize);
  putString(kBigSlot, 10, 60, "M", 250, 150, 0, fb_);
  std::vector<uint8_t> expected = grey;
  reference(fb_, expected.data(), fonts::face[kBigSlot], {'M'}, 10, 60, 250, 150, 0);
  EXPECT_TRUE(workEquals(expected));
  int full = 0;
  for (uint32_t off = 0; off < fb_->memSize; off += 4)
    if (fb_->work[off + 2] == 250 && fb_->work[off + 1] == 150 && fb_->work[off] == 0) ++full;
  EXPECT_GT(full, 20);
}

TEST_F(Text, MeasuresWhatItDraws) {
  EXPECT_EQ(getStringSpace(kSlot, ""), 0);
  putString(kSlot, 10, 50, "", 255, 255, 255, fb_);
  EXPECT_TRUE(LitPixels(fb_, fb_->work).empty());

  int a = getStringSpace(kSlot, "A");
  int b = getStringSpace(kSlot, "B");
  EXPECT_GT(a, 0);
  EXPECT_EQ(getStringSpace(kSlot, "AB"), a + b);

  // "AB" then "C" at the measured width is "ABC".
  putString(kSlot, 30, 80, "AB", 255, 255, 255, fb_);
  putString(kSlot, 30 + getStringSpace(kSlot, "AB"), 80, "C", 255, 255, 255, fb_);
  std::vector<uint8_t> split(fb_->work, fb_->work + fb_->memSize);
  std::memset(fb_->work, 0, fb_->memSize);
  putString(kSlot, 30, 80, "ABC", 255, 255, 255, fb_);
  EXPECT_EQ(std::memcmp(fb_->work, split.data(), fb_->memSize), 0);
}

TEST_F(Text, EdgesOfTheBufferCutTheText) {
  struct Case {
    const char* name;
    int x, y;
  } cases[] = {
      {"above the top", 100, 8},
      {"below the bottom", 100, 492},
      {"past the right edge", 790, 200},
      {"left of the first column on the first row", -12, 15},
  };
  // On the 30-pixel face: pen y 8 puts glyph tops above row 0, and pen y 492 leaves only the upper
  // parts above the last row. x 790 pushes the second glyph past the right edge. x -12 on row 15
  // gives negative columns, which would otherwise wrap onto a preceding line or fall before the
  // buffer.
  for (const Case& c : cases) {
    std::memset(fb_->work, 0, fb_->memSize);
    putString(kBigSlot, c.x, c.y, "Wg", 255, 255, 255, fb_);
    std::vector<uint8_t> expected = blank();
    reference(fb_, expected.data(), fonts::face[kBigSlot], {'W', 'g'}, c.x, c.y, 255, 255, 255);
    EXPECT_TRUE(workEquals(expected)) << c.name;
    EXPECT_FALSE(LitPixels(fb_, fb_->work).empty()) << c.name;
    // Nothing wraps round to the other side of the screen.
    for (const auto& [x, y] : LitPixels(fb_, fb_->work))
      EXPECT_TRUE(c.x < 0 ? x < 100 : x >= c.x) << c.name << " " << x << "," << y;
  }
}

TEST_F(Text, CachedGlyphsGiveTheSamePixels) {
  const char* texts[] = {"FORWARD 59.9W", "REFLECTED",     "\xC3\xA9\xE2\x82\xAC",
                         "\xE0\x80\x80",  "Loading ... 7", "SWR 1.5"};
  std::vector<uint8_t> uncached;
  for (bool cached : {false, true}) {
    SetGlyphCache(cached);
    std::memset(fb_->work, 0x40, fb_->memSize);
    int y = 30;
    for (const char* t : texts)
      for (int slot : {kSlot, kBigSlot}) {
        putString(slot, 5, y, t, 250, 150, 0, fb_);
        y += 35;
      }
    if (!cached)
      uncached.assign(fb_->work, fb_->work + fb_->memSize);
    else
      EXPECT_EQ(std::memcmp(fb_->work, uncached.data(), fb_->memSize), 0);
  }
  // Leaves the cache on for the tests that follow.
  SetGlyphCache(true);
}

// The fonts of the screens, slot by slot, as start-up loads them: the face
// of each file at its pixel size, every load announced in the system log.
TEST(FontTable, EachSlotHoldsItsFaceAtItsSize) {
  testing_support::TestRoot root;
  const std::pair<const char*, const char*> files[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", kDejaVuSans},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", kDejaVuSansBold},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", kDejaVuSansOblique},
      {"/usr/share/fonts/truetype/paratype/PTS55F.ttf", kPtSans},
      {"/usr/share/fonts/truetype/paratype/PTS75F.ttf", kPtSansBold},
  };
  // Five system fonts are copied beneath the root at the paths the table is loaded from.
  for (const auto& [from, to] : files) {
    fs::create_directories(fs::path(root.path(to)).parent_path());
    fs::copy_file(from, root.path(to), fs::copy_options::overwrite_existing);
  }
  LoadFontTable();

  // Each row gives the path the log reports for the slot, the family and style FreeType reads from
  // the face, and the pixel size, which must also equal y_ppem. fonts::slot must point at the
  // face's glyph slot.
  struct Row {
    int slot;
    const char* path;
    const char* family;
    const char* style;
    int size;
  } rows[] = {
      {0, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans", "Bold", 24},
      {1, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", "Book", 22},
      {2, "/opt/fonts/PTS55F_W.ttf", "PT Sans", "Regular", 22},
      {4, "/opt/fonts/PTS75F_W.ttf", "PT Sans", "Bold", 24},
      {5, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", "Book", 8},
      {6, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", "Book", 14},
      {7, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", "DejaVu Sans", "Oblique", 24},
      {8, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", "Book", 20},
      {9, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", "Book", 30},
      {10, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", "Book", 18},
      {11, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans", "Bold", 21},
  };
  std::vector<std::string> expectedLog;
  for (const Row& r : rows) {
    FT_Face f = fonts::face[r.slot];
    ASSERT_NE(f, nullptr) << r.slot;
    EXPECT_EQ(std::string(f->family_name), r.family) << r.slot;
    EXPECT_EQ(std::string(f->style_name), r.style) << r.slot;
    EXPECT_EQ(fonts::fontSize[r.slot], r.size) << r.slot;
    EXPECT_EQ(f->size->metrics.y_ppem, r.size) << r.slot;
    EXPECT_EQ(fonts::slot[r.slot], f->glyph) << r.slot;
    // Each load logs four lines, and the whole log must equal these in slot order. So 11 rows give
    // 44 lines, and any extra or reordered line fails.
    expectedLog.insert(expectedLog.end(), {"info: Iinitializing FreeType",
                                           std::string("info: Loading face: filename=") + r.path,
                                           "info: Face loaded", "info: Pixel size sat"});
  }
  // Slots with no row must stay null.
  for (int empty : {3, 12, 13, 14, 15, 16, 17, 18, 19}) EXPECT_EQ(fonts::face[empty], nullptr);
  EXPECT_EQ(root.platform().logLines(), expectedLog);
}

// Slot 15 is loaded from a missing file and then from a file that is not a font. Each logs a
// FreeType error and leaves the slot null, and after that drawing and measuring with it do
// nothing.
TEST_F(Text, UnusableSlotsDrawAndMeasureNothing) {
  struct Case {
    const char* name;
    std::string content;  // empty: no file
    std::string message;
  } cases[] = {
      {"missing file", "", "error: FreeType: file error"},
      {"not a font", "just some text\n", "error: FreeType: file format not supported"},
  };
  for (const Case& c : cases) {
    if (!c.content.empty())
      root_.write("/opt/fonts/bad.ttf", c.content);
    else
      fs::remove(root_.path("/opt/fonts/bad.ttf"));
    TTFLoad("/opt/fonts/bad.ttf", 20, 15);
    auto lines = root_.platform().logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end()) << c.name;
    EXPECT_EQ(fonts::face[15], nullptr);
    putString(15, 10, 50, "Hello", 255, 255, 255, fb_);
    EXPECT_EQ(getStringSpace(15, "Hello"), 0);
  }
  // Slots outside the table.
  putString(kFontSlots, 10, 50, "Hello", 255, 255, 255, fb_);
  putString(-1, 10, 50, "Hello", 255, 255, 255, fb_);
  EXPECT_EQ(getStringSpace(kFontSlots, "Hello"), 0);
  EXPECT_TRUE(LitPixels(fb_, fb_->work).empty());
}

}  // namespace

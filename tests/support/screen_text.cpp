/*
 * Predicts which pixels a text must set on the screen and checks a picture against them. rendered
 * draws the text twice into the display fixture's working buffer, over black and over white. It
 * keeps the pixels that agree, plus the untouched pixels of the text's bounding box, and caches
 * the result. differences counts fixed pixels the picture shows otherwise, and untouched box
 * pixels that hold the text's colour.
 */
#include "support/screen_text.h"

#include <algorithm>
#include <cstring>

#include "display/font_table.h"
#include "display/text.h"

namespace testing_support {

namespace {

constexpr int kWidth = ScreenPicture::kWidth;

// The working buffer's pixel at offset `i` (y * width + x), as red, green,
// blue.
Rgb pixelOf(const std::vector<uint8_t>& frame, int i) {
  // Four bytes per pixel, stored blue, green, red; the fourth byte is not read.
  const size_t off = size_t(i) * 4;
  return {frame[off + 2], frame[off + 1], frame[off]};
}

std::string rgbText(const Rgb& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

std::string pointText(int x, int y) {
  return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

}  // namespace

ScreenText::ScreenText() {
  fb_ = display_.open();
  // Any other layout would put pixelOf's offsets wrong, so ready_ stays false.
  if (fb_ == nullptr || fb_->width != unsigned(kWidth) || fb_->pixelSize != 4) return;
  LoadFontTable();
  ready_ = true;
  // ready_ needs a loaded face for every slot of the font table.
  for (const FontTableRow& row : kFontTable) ready_ = ready_ && fonts::face[row.slot] != nullptr;
}

int ScreenText::width(int slot, const std::string& text) const {
  return getStringSpace(slot, text.c_str());
}

const ScreenText::Rendered& ScreenText::rendered(const DrawnText& s) {
  // The key holds every field, so the same text at another place or in another colour is rendered
  // anew.
  const std::string key =
      std::to_string(s.slot) + " " + pointText(s.x, s.y) + " " + rgbText(s.colour) + " " + s.text;
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  // The text over black, then over white.
  std::vector<uint8_t> over[2];
  for (int i = 0; i < 2; ++i) {
    // Clearing the whole buffer on each pass keeps an earlier render from showing as touched.
    std::memset(fb_->work, i == 0 ? 0 : 255, fb_->memSize);
    putString(s.slot, s.x, s.y, s.text.c_str(), s.colour.r, s.colour.g, s.colour.b, fb_);
    over[i].assign(fb_->work, fb_->work + fb_->memSize);
  }
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  auto touched = [&](int i) {
    // A pixel is touched when either pass changed it from its background.
    return !(pixelOf(over[0], i) == black) || !(pixelOf(over[1], i) == white);
  };
  Rendered r;
  Box& b = r.box;
  // Starts inverted, so the first touched pixel sets all four edges; a text that touches nothing
  // keeps an empty box.
  b = {kWidth, ScreenPicture::kHeight, -1, -1};
  const int pixels = kWidth * ScreenPicture::kHeight;
  for (int i = 0; i < pixels; ++i) {
    if (!touched(i)) continue;
    const int x = i % kWidth, y = i / kWidth;
    b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
    // The same over black and white: the same over anything.
    if (pixelOf(over[0], i) == pixelOf(over[1], i)) r.fixed.emplace_back(i, pixelOf(over[0], i));
  }
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x)
      if (!touched(y * kWidth + x)) r.untouched.push_back(y * kWidth + x);
  // The map's nodes never move, so the returned reference lasts as long as this object.
  return cache_.emplace(key, std::move(r)).first->second;
}

std::string ScreenText::differences(const ScreenPicture& picture, const DrawnText& s) {
  if (!ready_) return "the screen fonts did not load";
  if (!picture.valid()) return "no picture";
  const Rendered& r = rendered(s);
  const std::string what = "\"" + s.text + "\" at " + pointText(s.x, s.y) + " in slot " +
                           std::to_string(s.slot) + ", " + rgbText(s.colour);
  // A text with no fixed pixel would pass without any check, so it is reported instead.
  if (r.fixed.empty()) return what + " draws no pixel";
  int wrong = 0, stray = 0;
  std::string first;
  for (const auto& [i, want] : r.fixed) {
    const Rgb shown = picture.at(i % kWidth, i / kWidth);
    if (shown == want) continue;
    if (wrong++ == 0)
      first =
          pointText(i % kWidth, i / kWidth) + " is " + rgbText(shown) + ", not " + rgbText(want);
  }
  // Only pixels inside the box are checked for the stray colour.
  for (int i : r.untouched) stray += picture.at(i % kWidth, i / kWidth) == s.colour;
  if (wrong == 0 && stray == 0) return "";
  return what + ": " + std::to_string(wrong) + " of " + std::to_string(r.fixed.size()) +
         " pixels differ" + (wrong > 0 ? " (" + first + ")" : "") + ", " + std::to_string(stray) +
         " pixels beside the glyphs in " + pointText(r.box.x0, r.box.y0) + "-" +
         pointText(r.box.x1 - 1, r.box.y1 - 1) + " have its colour";
}

}  // namespace testing_support

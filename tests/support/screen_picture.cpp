/*
 * Turns a served PNG into a flat RGB buffer of the fixed screen size and answers pixel questions
 * on it. Boxes are clipped to the screen first. A PNG that does not decode or has the wrong size
 * leaves an invalid picture, but png() still holds its bytes.
 */
#include "support/screen_picture.h"

#include <algorithm>
#include <filesystem>

#include "png_write.h"

namespace testing_support {

namespace {

// Clipping only trims, so a box wholly off the screen gives empty loops: sameIn is true and count
// is 0.
Box clipped(const Box& b) {
  return {std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, ScreenPicture::kWidth),
          std::min(b.y1, ScreenPicture::kHeight)};
}

}  // namespace

ScreenPicture ScreenPicture::FromPng(const std::string& png, uint64_t number) {
  ScreenPicture p;
  p.png_ = png;
  p.number_ = number;
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!sim::DecodePngRgba(png, w, h, rgba) || w != kWidth || h != kHeight) return p;
  p.rgb_.reserve(size_t(w) * h * 3);
  // Drops each fourth byte, the alpha: 800x480 gives 1,536,000 bytes in and 1,152,000 out.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    p.rgb_.insert(p.rgb_.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return p;
}

Rgb ScreenPicture::at(int x, int y) const {
  // Out of range, or an invalid picture, reads as {0,0,0}.
  if (!valid() || x < 0 || y < 0 || x >= kWidth || y >= kHeight) return {};
  const size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
  return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

bool ScreenPicture::sameIn(const ScreenPicture& other, const Box& box) const {
  if (!valid() || !other.valid()) return false;
  const Box b = clipped(box);
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x)
      if (!(at(x, y) == other.at(x, y))) return false;
  return true;
}

int ScreenPicture::count(const Box& box, const Rgb& colour) const {
  const Box b = clipped(box);
  int n = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) n += at(x, y) == colour;
  return n;
}

std::string KeepPicture(const ScreenPicture& picture, const std::string& folder,
                        const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(HFAMP_ARTIFACTS_DIR) / folder;
  std::error_code ec;
  // Errors are ignored here; a folder that could not be made shows up as a failed write and an
  // empty path.
  fs::create_directories(dir, ec);
  const std::string path = (dir / (name + ".png")).string();
  return !picture.png().empty() && sim::WriteFile(path, picture.png()) ? path : std::string();
}

}  // namespace testing_support

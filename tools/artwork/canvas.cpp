/*
 * Draws the artwork pictures into a frame buffer of the display code that is kScale times the
 * output size, then averages it down to one PNG. Every coordinate is given in output pixels and
 * scaled by px. Lines, frames and discs are all built on the convex polygon fill, which fills one
 * row at a time with FillBox into the work buffer. Fonts are loaded once by LoadArtworkFonts, at
 * kScale times their size, before any text is drawn.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

#include "display/text.h"
#include "platform/framebuffer_device.h"
#include "png_write.h"

namespace artwork {

namespace {
// The supersampling factor: a coordinate in output pixels times S gives device pixels.
constexpr double S = Canvas::kScale;

struct FontSpec {
  Font font;
  const char* path;
  int size;
};
// Sizes are in output pixels; LoadArtworkFonts multiplies them by kScale, and capHeight reads them
// back.
const FontSpec kFonts[] = {
    {kNumbers, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 15},
    {kSmall, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12},
    {kTitle, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 40},
    {kSubtitle, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 19},
    {kBadge, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 30},
    {kHeading, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 13},
};

// Rounds to the nearest device pixel, so two boxes that share an edge meet without a gap or an
// overlap.
int px(double v) { return static_cast<int>(std::lround(v * S)); }
}  // namespace

bool LoadArtworkFonts() {
  for (const FontSpec& f : kFonts) {
    // A failed load shows only as a null face, so the loop stops at the first missing font and
    // reports false.
    TTFLoad(f.path, f.size * Canvas::kScale, f.font);
    if (fonts::face[f.font] == nullptr) return false;
  }
  return true;
}

// An estimate in output pixels, 0.73 of the size: size 15 gives 10.95. A font not in kFonts gives
// 0.
double Canvas::capHeight(Font f) {
  for (const FontSpec& s : kFonts)
    if (s.font == f) return s.size * 0.73;
  return 0;
}

// The canvas's own device is installed only around fbInit, so the buffer is taken from device_ and
// the global device slot is empty again afterwards.
Canvas::Canvas() {
  plat::installFrameBufferDevice(&device_);
  fb_ = fbInit();
  plat::installFrameBufferDevice(nullptr);
}

Canvas::~Canvas() { fbRelease(fb_); }

void Canvas::clear(Color c) { box(0, 0, kWidth, kHeight, c); }

void Canvas::box(double x0, double y0, double x1, double y1, Color c) {
  FillBox(px(x0), px(y0), px(x1), px(y1), c.r, c.g, c.b, fb_, kTargetWork);
}

// t runs from 0 on the first row to 1 on the last, so both end colours appear exactly. With three
// rows t is 0, 0.5 and 1, and a single row takes the top colour.
void Canvas::verticalGradient(double x0, double y0, double x1, double y1, Color top, Color bottom) {
  int r0 = px(y0), r1 = px(y1);
  for (int y = r0; y < r1; ++y) {
    double t = r1 - r0 > 1 ? double(y - r0) / (r1 - r0 - 1) : 0;
    auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (b - a) * t)); };
    FillBox(px(x0), y, px(x1), y + 1, mix(top.r, bottom.r), mix(top.g, bottom.g),
            mix(top.b, bottom.b), fb_, kTargetWork);
  }
}

// Each row is narrowed by the circle of the corners: dy is how far the row centre lies inside a
// corner band. With r 8 and dy 8 the inset is 8, and with dy 0 it is 0.
void Canvas::roundedBox(double x0, double y0, double x1, double y1, double radius, Color c) {
  const double r = radius * S;
  const int top = px(y0), bottom = px(y1);
  for (int y = top; y < bottom; ++y) {
    double yc = y + 0.5;
    double inset = 0;
    double dy = std::max({top + r - yc, yc - (bottom - r), 0.0});
    if (dy > 0) inset = r - std::sqrt(std::max(0.0, r * r - dy * dy));
    FillBox(int(std::lround(x0 * S + inset)), y, int(std::lround(x1 * S - inset)), y + 1, c.r, c.g,
            c.b, fb_, kTargetWork);
  }
}

// Strokes are centred on the edges, so half the width lies outside the box. With radius 0 only the
// four straight lines are drawn.
void Canvas::frame(double x0, double y0, double x1, double y1, double radius, double width,
                   Color c) {
  // Four straight strokes and four quarter circles of short chords.
  const int steps = 64;
  auto corner = [&](double cx, double cy, double a0) {
    for (int i = 0; i < steps; ++i) {
      double a = a0 + M_PI / 2 * i / steps, b = a0 + M_PI / 2 * (i + 1) / steps;
      line({cx + radius * std::cos(a), cy - radius * std::sin(a)},
           {cx + radius * std::cos(b), cy - radius * std::sin(b)}, width, c);
    }
  };
  line({x0 + radius, y0}, {x1 - radius, y0}, width, c);
  line({x0 + radius, y1}, {x1 - radius, y1}, width, c);
  line({x0, y0 + radius}, {x0, y1 - radius}, width, c);
  line({x1, y0 + radius}, {x1, y1 - radius}, width, c);
  if (radius > 0) {
    corner(x1 - radius, y0 + radius, 0);
    corner(x0 + radius, y0 + radius, M_PI / 2);
    corner(x0 + radius, y1 - radius, M_PI);
    corner(x1 - radius, y1 - radius, 3 * M_PI / 2);
  }
}

// Fills row by row between the leftmost and rightmost edge crossings at the row centre. There is
// one span per row, so only convex shapes fill correctly, and fewer than three points draw
// nothing.
void Canvas::polygon(const std::vector<Point>& convex, Color c) {
  if (convex.size() < 3) return;
  double minY = 1e9, maxY = -1e9;
  for (const Point& p : convex) {
    minY = std::min(minY, p.y * S);
    maxY = std::max(maxY, p.y * S);
  }
  for (int y = int(std::floor(minY)); y <= int(std::ceil(maxY)); ++y) {
    double yc = y + 0.5, lo = 1e9, hi = -1e9;
    for (size_t i = 0; i < convex.size(); ++i) {
      Point a{convex[i].x * S, convex[i].y * S};
      Point b{convex[(i + 1) % convex.size()].x * S, convex[(i + 1) % convex.size()].y * S};
      // The half-open test counts a vertex lying on the row only once and never takes a horizontal
      // edge, so the division below never divides by zero.
      if ((a.y <= yc && b.y > yc) || (b.y <= yc && a.y > yc)) {
        double x = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
    // A row without crossings, above or below the shape, is skipped.
    if (lo > hi) continue;
    FillBox(int(std::lround(lo)), y, int(std::lround(hi)), y + 1, c.r, c.g, c.b, fb_, kTargetWork);
  }
}

// Builds the stroke as a rectangle offset by half the width along the normal on each side. A
// zero-length line draws nothing.
void Canvas::line(Point a, Point b, double width, Color c) {
  double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  if (len == 0) return;
  double nx = -dy / len * width / 2, ny = dx / len * width / 2;
  polygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}},
          c);
}

// A circle approximated by 96 sides, fine enough at the scaled size.
void Canvas::disc(Point centre, double radius, Color c) {
  std::vector<Point> pts;
  for (int i = 0; i < 96; ++i) {
    double a = 2 * M_PI * i / 96;
    pts.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  polygon(pts, c);
}

void Canvas::text(Font f, double x, double y, const std::string& s, Color c, Align a) {
  // The width is measured in device pixels and divided by S, so centring and right alignment shift
  // x in output pixels.
  double w = getStringSpace(f, s.c_str()) / S;
  if (a == kCentre) x -= w / 2;
  if (a == kRight) x -= w;
  putString(f, px(x), px(y), s.c_str(), c.r, c.g, c.b, fb_);
}

// Box-filters each kScale by kScale block into one pixel, rounding to nearest: with k 2 the
// samples 100, 100, 100 and 101 give (401 + 2) / 4, which is 100. Channels keep the buffer's
// order, and alpha is written as 0.
std::string Canvas::png() const {
  std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
  const int k = kScale;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      unsigned sum[3] = {0, 0, 0};
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
          const uint8_t* p = fb_->work + size_t(y * k + j) * fb_->lineSize + size_t(x * k + i) * 4;
          for (int ch = 0; ch < 3; ++ch) sum[ch] += p[ch];
        }
      uint8_t* d = &out[(size_t(y) * kWidth + x) * 4];
      for (int ch = 0; ch < 3; ++ch) d[ch] = uint8_t((sum[ch] + k * k / 2) / (k * k));
      d[3] = 0;
    }
  return sim::EncodeFramePng(out.data(), kWidth, kHeight, 4, true, 9);
}

}  // namespace artwork

// A drawing surface for the artwork: the display code's own buffers and
// primitives at three times the screen's resolution, averaged down to the
// screen at the end, which smooths every edge.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_framebuffer.h"
#include "display/framebuffer.h"

namespace artwork {

struct Color {
  uint8_t r, g, b;
};

struct Point {
  double x, y;
};

// Font roles of the artwork, each in a slot of its own.
enum Font : int { kNumbers = 12, kSmall, kTitle, kSubtitle, kBadge, kHeading, kFontEnd };

class Canvas {
 public:
  static constexpr int kScale = 3;
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 480;

  Canvas();
  ~Canvas();
  bool ok() const { return fb_ != nullptr; }

  // Coordinates are screen pixels (fractions allowed).
  void clear(Color c);
  void verticalGradient(double x0, double y0, double x1, double y1, Color top, Color bottom);
  void box(double x0, double y0, double x1, double y1, Color c);
  void roundedBox(double x0, double y0, double x1, double y1, double radius, Color c);
  void frame(double x0, double y0, double x1, double y1, double radius, double width, Color c);
  void polygon(const std::vector<Point>& convex, Color c);
  void line(Point a, Point b, double width, Color c);
  void disc(Point centre, double radius, Color c);
  // Text with its baseline at y; aligned by its left edge, centre or right.
  enum Align { kLeft, kCentre, kRight };
  void text(Font f, double x, double y, const std::string& s, Color c, Align a = kLeft);
  // Height of capitals in screen pixels, for centring text on a point.
  static double capHeight(Font f);

  // The screen-sized picture as RGBA PNG bytes.
  std::string png() const;

 private:
  sim::BenchFrameBuffer device_{kWidth * kScale, kHeight* kScale, 32};
  FrameBuffer* fb_ = nullptr;
};

bool LoadArtworkFonts();

}  // namespace artwork

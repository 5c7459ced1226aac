// hfamp-artwork: draws the screen pictures of the controller with its own
// display code and writes them as PNG files into the folder given.
//
//   start, start120   splash screens (standard and high-power amplifier)
//   statusB, status   backgrounds of the menu and the status pages
//   img1, img1b       forward and power meters (forward 0-60 W or 0-120 W)
//   img3, img3b       forward and SWR meters
//   m5a               spectrum screen
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"
#include "meter_scale.h"
#include "platform/platform.h"
#include "png_write.h"

namespace {

using artwork::Canvas;
using artwork::Color;
using artwork::Point;

// A quiet platform: real paths, no shell, errors to standard error.
class ToolPlatform : public plat::Platform {
 public:
  std::string path(const std::string& p) const override { return p; }
  plat::ShellResult shell(const std::string&) override { return {0, ""}; }
  void log(plat::LogLevel level, const std::string& m) override {
    if (level == plat::LogLevel::Error) std::fprintf(stderr, "hfamp-artwork: %s\n", m.c_str());
  }
  void trace(const std::string&) override {}
  void sleepMs(int64_t) override {}
  int setRealtime(pthread_t, int) override { return 0; }
  bool usbDevices(std::vector<plat::UsbDevice>&) override { return false; }
};

const Color kInk{28, 28, 32};
const Color kFace{238, 233, 219};
const Color kFaceShade{222, 216, 200};
const Color kRedZone{196, 36, 30};
const Color kOrange{250, 150, 0};
const Color kDimText{150, 150, 156};

// The common frame of every screen: a dark body and the status line at the
// top, which the display loop writes in white.
void body(Canvas& c) {
  c.verticalGradient(0, 0, 800, 480, {30, 33, 38}, {14, 15, 18});
  c.verticalGradient(0, 0, 800, 28, {8, 8, 10}, {20, 21, 24});
  c.box(0, 28, 800, 29, {90, 64, 20});
}

// --- meters ---------------------------------------------------------------

struct Tick {
  double position;  // on the scale of N steps
  int size;         // 0 minor, 1 middle, 2 major
  std::string label;
};

std::vector<Tick> powerTicks(int fullScale) {
  std::vector<Tick> t;
  const int step = fullScale > 60 ? 2 : 1;
  const int major = fullScale > 60 ? 20 : 10;
  const int middle = fullScale > 60 ? 10 : 5;
  for (int w = 0; w <= fullScale; w += step) {
    int size = w % major == 0 ? 2 : w % middle == 0 ? 1 : 0;
    t.push_back({double(w), size, size == 2 ? std::to_string(w) : ""});
  }
  return t;
}

std::vector<Tick> swrTicks() {
  std::vector<Tick> t;
  struct Mark {
    double swr;
    int size;
    const char* label;
  } marks[] = {
      {1.0, 2, "1"},   {1.1, 0, ""},  {1.2, 0, ""}, {1.3, 0, ""},    {1.4, 0, ""},
      {1.5, 2, "1.5"}, {1.6, 0, ""},  {1.7, 0, ""}, {1.8, 0, ""},    {1.9, 0, ""},
      {2.0, 2, "2"},   {2.25, 0, ""}, {2.5, 1, ""}, {2.75, 0, ""},   {3.0, 2, "3"},
      {3.5, 0, ""},    {4.0, 1, ""},  {4.5, 0, ""}, {5.0, 2, "5"},   {6.0, 0, ""},
      {7.0, 1, ""},    {8.0, 0, ""},  {9.0, 0, ""}, {10.0, 2, "10"}, {100.0, 2, "\xE2\x88\x9E"}};
  for (const Mark& m : marks) t.push_back({artwork::SwrPosition(m.swr), m.size, m.label});
  return t;
}

// Distance of the scale's inner edge from the needle tip: the needle ends
// inside the tick band.
constexpr double kInset = 5;

struct Ray {
  Point tip;
  double ux, uy;  // unit vector from the pivot through the tip
  Point at(double beyondTip) const { return {tip.x + ux * beyondTip, tip.y + uy * beyondTip}; }
};

Ray ray(double cx, double position, double fullScale) {
  auto [x, y] = artwork::NeedleTip(cx, artwork::NeedleAngle(position, fullScale));
  double dx = x - cx, dy = y - artwork::kPivotY, len = std::hypot(dx, dy);
  return {{x, y}, dx / len, dy / len};
}

void zone(Canvas& c, double cx, double from, double to, double fullScale, Color colour) {
  const int steps = 60;
  for (int i = 0; i < steps; ++i) {
    double a = from + (to - from) * i / steps, b = from + (to - from) * (i + 1) / steps;
    Ray ra = ray(cx, a, fullScale), rb = ray(cx, b, fullScale);
    c.polygon({ra.at(-kInset + 2), rb.at(-kInset + 2), rb.at(-kInset + 6), ra.at(-kInset + 6)},
              colour);
  }
}

void scale(Canvas& c, double cx, double fullScale, const std::vector<Tick>& ticks,
           const char* unit) {
  // The arc along the inner edge, through the needle tips of every value.
  const int steps = 240;
  for (int i = 0; i < steps; ++i) {
    Ray a = ray(cx, fullScale * i / steps, fullScale);
    Ray b = ray(cx, fullScale * (i + 1) / steps, fullScale);
    c.line(a.at(-kInset), b.at(-kInset), 1.6, kInk);
  }
  for (const Tick& t : ticks) {
    Ray r = ray(cx, t.position, fullScale);
    const double length[] = {6, 9, 13};
    const double width[] = {1.0, 1.4, 2.0};
    c.line(r.at(-kInset), r.at(-kInset + length[t.size]), width[t.size], kInk);
    if (!t.label.empty()) {
      Point p = r.at(-kInset + 24);
      c.text(artwork::kNumbers, p.x, p.y + Canvas::capHeight(artwork::kNumbers) / 2, t.label, kInk,
             Canvas::kCentre);
    }
  }
  c.text(artwork::kSmall, cx, 116, unit, kDimText, Canvas::kCentre);
  // The pivot cap under the needles.
  c.disc({cx, artwork::kPivotY}, 10, {60, 60, 64});
  c.disc({cx, artwork::kPivotY}, 4, {150, 150, 150});
}

void meterPanel(Canvas& c) {
  body(c);
  c.roundedBox(10, 32, 790, 276, 10, {70, 66, 58});
  c.roundedBox(12, 34, 788, 274, 9, kFace);
  c.verticalGradient(14, 220, 786, 272, kFace, kFaceShade);
  c.box(399.5, 70, 400.5, 268, {190, 184, 170});
  // The window of the frequency, written in black over it.
  c.roundedBox(324, 34, 476, 62, 5, {90, 86, 76});
  c.roundedBox(326, 35, 474, 60, 4, {250, 247, 238});
}

void forwardMeter(Canvas& c, int fullScale) {
  zone(c, artwork::kLeftPivotX, fullScale * 0.9, fullScale, fullScale, kRedZone);
  scale(c, artwork::kLeftPivotX, fullScale, powerTicks(fullScale), "W");
}

void drawPowerMeters(Canvas& c, int forwardScale) {
  meterPanel(c);
  forwardMeter(c, forwardScale);
  scale(c, artwork::kRightPivotX, 60, powerTicks(60), "W");
}

void drawSwrMeters(Canvas& c, int forwardScale) {
  meterPanel(c);
  forwardMeter(c, forwardScale);
  zone(c, artwork::kRightPivotX, artwork::SwrPosition(3.0), 60, 60, kRedZone);
  scale(c, artwork::kRightPivotX, 60, swrTicks(), "SWR");
}

// --- other screens ----------------------------------------------------------

void drawStart(Canvas& c, const char* power) {
  c.verticalGradient(0, 0, 800, 480, {16, 22, 34}, {4, 5, 8});
  // A stylised tuner network: coil and capacitor over the title.
  const double y = 108;
  c.line({250, y}, {340, y}, 3, kOrange);
  for (int i = 0; i < 6; ++i) {
    double x = 340 + i * 16;
    for (int k = 0; k < 16; ++k) {
      double a = M_PI * k / 16, b = M_PI * (k + 1) / 16;
      c.line({x + 8 - 8 * std::cos(a), y - 12 * std::sin(a)},
             {x + 8 - 8 * std::cos(b), y - 12 * std::sin(b)}, 3, kOrange);
    }
  }
  c.line({436, y}, {500, y}, 3, kOrange);
  c.line({500, y - 18}, {500, y + 18}, 4, kOrange);
  c.line({512, y - 18}, {512, y + 18}, 4, kOrange);
  c.line({512, y}, {550, y}, 3, kOrange);
  c.line({550, y}, {550, y - 40}, 3, kOrange);
  c.line({535, y - 40}, {550, y - 62}, 3, kOrange);
  c.line({565, y - 40}, {550, y - 62}, 3, kOrange);
  c.line({535, y - 40}, {565, y - 40}, 3, kOrange);

  c.text(artwork::kTitle, 400, 200, "HF LINEAR AMPLIFIER", {240, 240, 240}, Canvas::kCentre);
  c.box(150, 218, 650, 220, kOrange);
  c.text(artwork::kSubtitle, 400, 252, "1.8 \xE2\x80\x93 54 MHz  \xC2\xB7  automatic antenna tuner",
         {200, 204, 212}, Canvas::kCentre);
  // The power class badge.
  c.roundedBox(330, 282, 470, 334, 8, kOrange);
  c.roundedBox(333, 285, 467, 331, 6, {20, 24, 34});
  c.text(artwork::kBadge, 400, 320, power, kOrange, Canvas::kCentre);
}

void drawMenuBackground(Canvas& c) {
  body(c);
  c.roundedBox(6, 36, 794, 414, 8, {52, 56, 64});
  c.roundedBox(7, 37, 793, 413, 7, {24, 27, 32});
  c.verticalGradient(8, 38, 792, 90, {34, 38, 46}, {24, 27, 32});
}

void drawStatusBackground(Canvas& c) {
  drawMenuBackground(c);
  c.text(artwork::kHeading, 14, 62, "SYSTEM STATUS", kOrange);
  c.box(14, 70, 786, 71, {70, 74, 82});
  // Captions at the left, values from x 180.
  c.box(172, 86, 173, 232, {60, 64, 72});
}

void drawSpectrum(Canvas& c) {
  body(c);
  // The graticule of the spectrum is drawn live over this field.
  c.box(66, 56, 762, 234, {44, 48, 56});
  c.verticalGradient(70, 60, 758, 230, {10, 16, 30}, {4, 8, 16});
  c.text(artwork::kSmall, 30, 52, "dB", kDimText);
  c.text(artwork::kSmall, 770, 250, "kHz", kDimText);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hfamp-artwork OUTPUT-DIR\n");
    return 2;
  }
  ToolPlatform platform;
  plat::install(&platform);
  if (!artwork::LoadArtworkFonts()) {
    std::fprintf(stderr, "hfamp-artwork: the DejaVu fonts are missing\n");
    return 1;
  }
  std::filesystem::create_directories(argv[1]);
  struct Picture {
    const char* name;
    std::function<void(Canvas&)> draw;
  } pictures[] = {
      {"start", [](Canvas& c) { drawStart(c, "60 W"); }},
      {"start120", [](Canvas& c) { drawStart(c, "120 W"); }},
      {"statusB", drawMenuBackground},
      {"status", drawStatusBackground},
      {"img1", [](Canvas& c) { drawPowerMeters(c, 60); }},
      {"img1b", [](Canvas& c) { drawPowerMeters(c, 120); }},
      {"img3", [](Canvas& c) { drawSwrMeters(c, 60); }},
      {"img3b", [](Canvas& c) { drawSwrMeters(c, 120); }},
      {"m5a", drawSpectrum},
  };
  int failures = 0;
  for (const Picture& p : pictures) {
    Canvas canvas;
    if (!canvas.ok()) return 1;
    canvas.clear({0, 0, 0});
    p.draw(canvas);
    std::string path = std::string(argv[1]) + "/" + p.name + ".png";
    if (!sim::WriteFile(path, canvas.png())) {
      std::fprintf(stderr, "hfamp-artwork: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  plat::install(nullptr);
  return failures == 0 ? 0 : 1;
}

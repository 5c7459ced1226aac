/*
 * Opens the Linux framebuffer device, maps its memory and keeps three heap copies of the same
 * size: work, where a frame is drawn; back, the background; and shown, what the screen holds now.
 * The drawing primitives write to work or back. While a DrawList is recording, shapes aimed at
 * work go into the list instead, and shapes drawn on back increase backChanges. A frame starts
 * with fbSetBack, which copies back into work, and ends with fbRealize, which copies only the
 * changed spans of work to the screen and to shown. Each FrameBuffer that fbInit returns stays in
 * a static set until fbRelease.
 */
#include "display/framebuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "core/works.h"
#include "display/draw_list.h"
#include "platform/framebuffer_device.h"
#include "platform/platform.h"

namespace {

// Bytes per pixel for a bits-per-pixel value; 0 for a layout we do not know.
uint32_t pixelSizeFor(uint32_t bitsPerPixel) {
  // If this returns 0, fbInit refuses the display.
  switch (bitsPerPixel) {
    case 4:
    case 8:
      return 1;
    case 5:
    case 15:
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

// The displays opened: they live for the run (kept here so that they stay
// reachable after the record that pointed to them is gone).
// Never destroyed, so that they outlive every other static.
std::mutex& openedMutex = *new std::mutex;
// Both objects are created with new and never deleted, so no static destructor can run before the
// last use.
std::set<FrameBuffer*>& opened = *new std::set<FrameBuffer*>;

// Offset of pixel (x, y), or -1 when the pixel would not lie wholly inside
// the buffer. Coordinates are not clipped to the screen: an x past the
// right edge lands on the next row, as the buffer is one block.
int64_t pixelOffset(const FrameBuffer* fb, int64_t x, int64_t y, uint32_t bytes) {
  // Example: width 800 at 4 bytes gives a lineSize of 3200, and pixel (10, 2) lies at 6400 + 40 =
  // 6440. A negative x on any row but the first falls onto the row above.
  int64_t off = y * fb->lineSize + x * fb->pixelSize;
  // Also rejects a pixel whose last byte would pass the end of the buffer.
  if (off < 0 || off + bytes > fb->memSize) return -1;
  return off;
}

void plot(FrameBuffer* fb, uint8_t* buf, int64_t x, int64_t y, uint8_t r, uint8_t g, uint8_t b) {
  int64_t off = pixelOffset(fb, x, y, fb->pixelSize);
  if (off >= 0) StorePixel(buf + off, fb->pixelSize, r, g, b);
}

// A shape drawn while a frame is recorded goes into the list; one drawn
// on the background changes it. True when the shape is not to be drawn now.
bool recorded(FrameBuffer* fb, int target, DrawCommand::Kind kind, int32_t x0, int32_t y0,
              int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b) {
  // Without a FrameBuffer nothing can be recorded, so the shape is drawn (its callers have already
  // returned on a null buffer).
  if (fb == nullptr) return false;
  if (target == kTargetBack) {
    // The background is always drawn at once, and the count records that it changed.
    ++fb->backChanges;
    return false;
  }
  if (fb->recording == nullptr) return false;
  fb->recording->addShape(kind, x0, y0, x1, y1, r, g, b);
  return true;
}

}  // namespace

void StorePixel(uint8_t* p, uint32_t pixelSize, uint8_t red, uint8_t green, uint8_t blue) {
  // At 4 bytes per pixel, the bytes are stored as blue, green, red, then a zero.
  if (pixelSize == 4) {
    p[0] = blue;
    p[1] = green;
    p[2] = red;
    p[3] = 0;
  } else if (pixelSize == 2) {
    // At 2 bytes per pixel, the colour is packed as 5-6-5 with red in the high bits, low byte
    // first; white (255, 255, 255) becomes 0xFF, 0xFF.
    p[0] = static_cast<uint8_t>(((green & 0x1C) << 3) | (blue >> 3));
    p[1] = static_cast<uint8_t>((red & 0xF8) | (green >> 5));
  }
  // 1 and 3 bytes per pixel: accepted displays, but nothing draws on them.
}

uint8_t* TargetBuffer(FrameBuffer* fb, int target) {
  if (fb == nullptr) return nullptr;
  // Any target other than kTargetBack gets the working buffer.
  return target == kTargetBack ? fb->back : fb->work;
}

FrameBuffer* fbInit() {
  // Sends the escape sequence that hides the text cursor on tty0.
  runShell("/bin/echo -e -n '\\e[?25l' >/dev/tty0");
  auto* fb = new (std::nothrow) FrameBuffer;
  if (fb == nullptr) {
    logError("Unable to allocate framebuffer structure");
    return nullptr;
  }
  plat::FrameBufferDevice& dev = plat::frameBufferDevice();
  if (!dev.open(mapPath("/dev/fb0"))) {
    logError("Unable to read framebuffer device: /dev/fb0\n");
    delete fb;
    return nullptr;
  }
  fb_var_screeninfo info{};
  if (!dev.getVarScreenInfo(info)) {
    logError("Unable to read screen info.\n");
    logError("Do you have read+write privilages to /dev/fb0?\n");
    dev.close();
    delete fb;
    return nullptr;
  }
  // Zero offsets make the mapped memory start at the visible top-left corner.
  info.xoffset = 0;
  info.yoffset = 0;
  if (!dev.putVarScreenInfo(info)) {
    logError("Unable to change screen data\n");
    logError("Do you have write privilages to /dev/fb0?\n");
    logError("Does your video card support double buffering?\n");
    dev.close();
    delete fb;
    return nullptr;
  }
  uint32_t pixelSize = pixelSizeFor(info.bits_per_pixel);
  if (pixelSize == 0) {
    logError("Unknown pixel format");
    dev.close();
    delete fb;
    return nullptr;
  }
  logInfo("Pixel size =%d", static_cast<int>(pixelSize));

  uint32_t width = info.xres & 0xFFFF;
  uint32_t height = info.yres & 0xFFFF;
  // Example: 800 × 480 at 32 bits is 1 536 000 bytes. A size of zero, or one that does not fit the
  // 32-bit memSize, is refused.
  uint64_t memSize = uint64_t{info.bits_per_pixel} * width * height / 8;
  void* screen = memSize > 0 && memSize <= 0xFFFFFFFFu ? dev.map(memSize) : nullptr;
  if (screen == nullptr) {
    logError("Unable to map shared memory\n");
    logError("Make sure, that you have compiled shared memory support into your kernel.\n");
    dev.close();
    delete fb;
    return nullptr;
  }
  fb->width = width;
  fb->height = height;
  fb->memSize = static_cast<uint32_t>(memSize);
  fb->pixelSize = pixelSize;
  // pixelOffset uses this value as the row stride.
  fb->lineSize = pixelSize * width;
  fb->screen = static_cast<uint8_t*>(screen);
  fb->work = static_cast<uint8_t*>(std::calloc(memSize, 1));
  fb->back = static_cast<uint8_t*>(std::calloc(memSize, 1));
  fb->shown = static_cast<uint8_t*>(std::calloc(memSize, 1));
  fb->device = &dev;
  // If any of the three allocations fails, fbRelease frees the others and the FrameBuffer; free of
  // a null pointer does nothing.
  if (fb->work == nullptr || fb->back == nullptr || fb->shown == nullptr) {
    logError("Unable to allocate framebuffer structure");
    fbRelease(fb);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(openedMutex);
    // The FrameBuffer is registered only after every step has succeeded.
    opened.insert(fb);
  }
  logInfo("Screen Size x: %d, y: %d, Pixel Size %d Line size: %d, Mem size: %d\n",
          static_cast<int>(fb->width), static_cast<int>(fb->height),
          static_cast<int>(fb->pixelSize), static_cast<int>(fb->lineSize),
          static_cast<int>(fb->memSize));
  return fb;
}

void fbRelease(FrameBuffer* fb) {
  if (fb == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(openedMutex);
    opened.erase(fb);
  }
  std::free(fb->work);
  std::free(fb->back);
  std::free(fb->shown);
  delete fb;
}

void fbRealize(FrameBuffer* fb) {
  if (fb == nullptr) return;
  // Counts every call, including calls that write no byte.
  ++fb->presents;
  // The bytes of the frame that changed: from the first to past the last.
  uint32_t changedFrom = 0;
  uint32_t changedTo = 0;
  // The first present, or one without a shown copy, copies the whole frame; shown becomes valid
  // only if the copy exists.
  if (!fb->shownValid || fb->shown == nullptr || fb->lineSize == 0) {
    std::memcpy(fb->screen, fb->work, fb->memSize);
    if (fb->shown != nullptr) std::memcpy(fb->shown, fb->work, fb->memSize);
    fb->shownValid = fb->shown != nullptr;
    fb->realizedBytes = fb->memSize;
    changedTo = fb->memSize;
  } else {
    uint32_t written = 0;
    changedFrom = fb->memSize;
    // Row by row; the last row is shorter when memSize is not a multiple of lineSize.
    for (uint32_t row = 0; row < fb->memSize; row += fb->lineSize) {
      const uint32_t size = std::min(fb->lineSize, fb->memSize - row);
      const uint8_t* now = fb->work + row;
      uint8_t* was = fb->shown + row;
      // Skipping equal rows ensures that both scans below find a differing byte and stay inside
      // the row.
      if (std::memcmp(now, was, size) == 0) continue;
      // The changed span of the row, from its first to its last differing
      // pixel.
      uint32_t first = 0;
      while (now[first] == was[first]) ++first;
      uint32_t last = size - 1;
      while (now[last] == was[last]) --last;
      // The span is widened to whole pixels: at 4 bytes, first 6 becomes 4 and last 9 becomes 11,
      // so 8 bytes (pixels 1 and 2) are copied.
      first -= first % fb->pixelSize;
      last = std::min(size - 1, last + fb->pixelSize - 1 - last % fb->pixelSize);
      const uint32_t n = last - first + 1;
      std::memcpy(fb->screen + row + first, now + first, n);
      std::memcpy(was + first, now + first, n);
      written += n;
      changedFrom = std::min(changedFrom, row + first);
      // Rows run in increasing order, so the last changed row sets the end of the range.
      changedTo = row + first + n;
    }
    fb->realizedBytes = written;
    // A frame that wrote nothing reports the empty range from 0 to 0.
    if (written == 0) changedFrom = 0;
  }
  if (fb->device != nullptr) fb->device->presented(fb->screen, fb->memSize, changedFrom, changedTo);
}

void fbSetBack(FrameBuffer* fb) {
  if (fb == nullptr) return;
  // While recording, work is not overwritten and keeps the last frame; only the list starts again.
  if (fb->recording != nullptr) {
    // Whatever the frame drew so far is covered: the list starts afresh.
    fb->recording->clear();
    return;
  }
  std::memcpy(fb->work, fb->back, fb->memSize);
}

void fbBackChanged(FrameBuffer* fb) {
  // For code that writes into back directly, so that the change is still counted.
  if (fb != nullptr) ++fb->backChanges;
}

void DrawHorizontalLine(int32_t x0, int32_t y, int32_t x1, uint8_t red, uint8_t green, uint8_t blue,
                        FrameBuffer* fb, int target) {
  uint8_t* buf = TargetBuffer(fb, target);
  if (buf == nullptr) return;
  if (recorded(fb, target, DrawCommand::Kind::kHorizontalLine, x0, y, x1, y, red, green, blue))
    return;
  // x1 is exclusive: x0 = 10 and x1 = 13 plot 10, 11 and 12, and x1 <= x0 draws nothing.
  for (int64_t x = x0; x < x1; ++x) plot(fb, buf, x, y, red, green, blue);
}

void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red, uint8_t green,
              uint8_t blue, FrameBuffer* fb, int target) {
  uint8_t* buf = TargetBuffer(fb, target);
  if (buf == nullptr) return;
  // A zero-length line is neither drawn nor recorded.
  if (x0 == x1 && y0 == y1) return;
  if (recorded(fb, target, DrawCommand::Kind::kLine, x0, y0, x1, y1, red, green, blue)) return;
  int64_t dx = std::llabs(int64_t{x1} - x0);
  int64_t dy = std::llabs(int64_t{y1} - y0);
  int64_t sx = x1 > x0 ? 1 : -1;
  int64_t sy = y1 > y0 ? 1 : -1;
  int64_t x = x0;
  int64_t y = y0;
  // Bresenham's algorithm. Both ends are inclusive, so a steep line plots dy + 1 pixels, one per
  // row; the other branch plots one per column.
  if (dy > dx) {
    int64_t err = 2 * dx - dy;
    for (int64_t i = 0; i <= dy; ++i) {
      plot(fb, buf, x, y, red, green, blue);
      while (err >= 0) {
        x += sx;
        err -= 2 * dy;
      }
      y += sy;
      err += 2 * dx;
    }
  } else {
    int64_t err = 2 * dy - dx;
    for (int64_t i = 0; i <= dx; ++i) {
      plot(fb, buf, x, y, red, green, blue);
      while (err >= 0) {
        y += sy;
        err -= 2 * dx;
      }
      x += sx;
      err += 2 * dy;
    }
  }
}

void DrawArc(int32_t cx, int32_t cy, int32_t radius, int32_t startAngle, int32_t endAngle,
             uint8_t red, uint8_t green, uint8_t blue, FrameBuffer* fb, int target) {
  // The segments go through DrawLine, so while recording each one is recorded on its own.
  if (TargetBuffer(fb, target) == nullptr) return;
  const double r = static_cast<float>(radius);
  int32_t px = 0;
  int32_t py = 0;
  for (int64_t a = startAngle; a <= endAngle; ++a) {
    double rad = static_cast<double>(a) * M_PI / 180.0;
    // Angles are in degrees, counter-clockwise; y is subtracted because screen y grows downwards.
    // Adding 0.5 and then truncating rounds non-negative coordinates: radius 10 at 90° gives cy -
    // 10.
    auto x = static_cast<int32_t>(cx + 0.5 + r * std::cos(rad));
    auto y = static_cast<int32_t>(cy + 0.5 - r * std::sin(rad));
    // One point per degree; the first angle only sets the start point, so startAngle > endAngle
    // draws nothing.
    if (a != startAngle) DrawLine(px, py, x, y, red, green, blue, fb, target);
    px = x;
    py = y;
  }
}

// The vertical sides include y1, while the horizontal sides stop before x1, so the right-hand
// column comes from the vertical line.
void DrawRect(Works& works, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red,
              uint8_t green, uint8_t blue) {
  FrameBuffer* fb = works.proc.fbCtx;
  DrawLine(x0, y0, x0, y1, red, green, blue, fb, kTargetWork);
  DrawLine(x1, y0, x1, y1, red, green, blue, fb, kTargetWork);
  DrawHorizontalLine(x0, y0, x1, red, green, blue, fb, kTargetWork);
  DrawHorizontalLine(x0, y1, x1, red, green, blue, fb, kTargetWork);
}

void FillBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red, uint8_t green,
             uint8_t blue, FrameBuffer* fb, int target) {
  uint8_t* buf = TargetBuffer(fb, target);
  // Boxes are filled only on 4-byte displays; on others nothing is drawn and nothing is recorded.
  if (buf == nullptr || fb->pixelSize != 4) return;
  if (recorded(fb, target, DrawCommand::Kind::kBox, x0, y0, x1, y1, red, green, blue)) return;
  // The corners are ordered only after recording, so the list keeps them as given; x1 and y1 are
  // exclusive.
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) plot(fb, buf, x, y, red, green, blue);
}

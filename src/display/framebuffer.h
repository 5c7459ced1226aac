// The display: the frame memory of the device and two off-screen buffers in
// ordinary memory, and the primitives every screen is drawn with.
//
// Every frame starts from the background (fbSetBack), gets the live values
// drawn over it in the working buffer, and is copied to the device in one
// block (fbRealize); nothing is drawn on the device memory itself.
#pragma once

#include <cstdint>
#include <mutex>

struct Works;
class DrawList;
namespace plat {
class FrameBufferDevice;
}

struct FrameBuffer {
  uint32_t width = 0;         // visible pixels per row
  uint32_t height = 0;        // visible rows
  uint32_t memSize = 0;       // bytes in one frame
  uint32_t lineSize = 0;      // bytes in one row (no padding)
  uint32_t pixelSize = 0;     // bytes per pixel: 1, 2, 3 or 4
  uint8_t* screen = nullptr;  // the device's frame memory
  uint8_t* work = nullptr;    // the frame being composed
  uint8_t* back = nullptr;    // the current screen's artwork
  // What the screen holds, in ordinary memory: fbRealize compares the new
  // frame with it and writes only what changed (reading the device's frame
  // memory is slow on the board). Not valid until the first full copy.
  uint8_t* shown = nullptr;
  bool shownValid = false;
  // Bytes the last fbRealize wrote to the screen.
  uint32_t realizedBytes = 0;
  // While the display loop records a frame: what would be drawn into the
  // working buffer is added here instead, and fbSetBack starts the list
  // afresh (null otherwise). Under `lock`.
  DrawList* recording = nullptr;
  // Changes of the background and presents so far, so that the display
  // loop knows whether the screen still shows the frame it composed last.
  // Under `lock`.
  uint64_t backChanges = 0;
  uint64_t presents = 0;
  plat::FrameBufferDevice* device = nullptr;
  // Held while a frame is composed and presented and while the background
  // changes, so that two drawing threads never mix their pixels.
  std::mutex lock;
};

using DisplayLock = std::lock_guard<std::mutex>;

// Where a primitive draws.
enum DrawTarget : int { kTargetWork = 0, kTargetBack = 1 };

// Opens and maps the display; null (with the reason in the system log) when
// it cannot.
FrameBuffer* fbInit();
// Gives back a record made by fbInit (tests and tools; the controller keeps
// its display for the whole run).
void fbRelease(FrameBuffer* fb);

// Presents the frame: writes to the screen the part of each row that
// differs from what it holds (the whole frame the first time), so that the
// screen ends byte for byte equal to the working buffer.
void fbRealize(FrameBuffer* fb);
// Copies the background into the working buffer: starts a new frame.
void fbSetBack(FrameBuffer* fb);
// Tells the display that its background has been written.
void fbBackChanged(FrameBuffer* fb);

// Row y from x0 up to, not including, x1.
void DrawHorizontalLine(int32_t x0, int32_t y, int32_t x1, uint8_t red, uint8_t green, uint8_t blue,
                        FrameBuffer* fb, int target);
// Straight line with both end points; nothing when they coincide.
void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red, uint8_t green,
              uint8_t blue, FrameBuffer* fb, int target);
// Arc of a circle from `startAngle` to `endAngle` degrees (counter-clockwise
// from the positive x axis) as a chain of one-degree chords.
void DrawArc(int32_t cx, int32_t cy, int32_t radius, int32_t startAngle, int32_t endAngle,
             uint8_t red, uint8_t green, uint8_t blue, FrameBuffer* fb, int target);
// Outline of a rectangle in the working buffer of works.proc.fbCtx.
void DrawRect(Works& works, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red,
              uint8_t green, uint8_t blue);
// Solid rectangle, x0 <= x < x1 and y0 <= y < y1 once the corners are
// ordered; 32-bit displays only.
void FillBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red, uint8_t green,
             uint8_t blue, FrameBuffer* fb, int target);

// The buffer a target number selects (null without a display).
uint8_t* TargetBuffer(FrameBuffer* fb, int target);
// Writes one pixel in the display's layout at a byte offset already known
// to lie inside the buffer.
void StorePixel(uint8_t* p, uint32_t pixelSize, uint8_t red, uint8_t green, uint8_t blue);

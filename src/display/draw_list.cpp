/*
 * Records drawing commands in a vector that is reused from frame to frame: size_ counts the live
 * entries, and next() hands out the slot after the last live one. The add functions overwrite
 * every field of that slot. operator== compares only the live entries, and replay draws them, in
 * order, into the working buffer.
 */
#include "display/draw_list.h"

#include <algorithm>

#include "display/framebuffer.h"
#include "display/text.h"

DrawCommand& DrawList::next() {
  // Grows the vector only when every stored slot is in use; otherwise it reuses a slot left over
  // from an earlier frame.
  if (size_ == commands_.size()) commands_.emplace_back();
  return commands_[size_++];
}

void DrawList::addShape(DrawCommand::Kind kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        uint8_t red, uint8_t green, uint8_t blue) {
  DrawCommand& c = next();
  c.kind = kind;
  c.x0 = x0;
  c.y0 = y0;
  c.x1 = x1;
  c.y1 = y1;
  c.red = red;
  c.green = green;
  c.blue = blue;
  // A reused slot may still hold text from an earlier frame; clearing it keeps stale text out of
  // the comparison.
  c.text.clear();
}

void DrawList::addText(int slot, int32_t x, int32_t y, const char* text, uint8_t red, uint8_t green,
                       uint8_t blue) {
  DrawCommand& c = next();
  c.kind = DrawCommand::Kind::kText;
  c.x0 = x;
  c.y0 = y;
  // y1 is set to 0 on every call, so two identical text calls always compare equal.
  c.x1 = slot;
  c.y1 = 0;
  c.red = red;
  c.green = green;
  c.blue = blue;
  c.text.assign(text);
}

bool DrawList::operator==(const DrawList& other) const {
  // Slots past size_, left from longer frames, take no part in the comparison.
  return size_ == other.size_ &&
         std::equal(commands_.begin(), commands_.begin() + static_cast<ptrdiff_t>(size_),
                    other.commands_.begin());
}

void DrawList::replay(FrameBuffer* fb) const {
  for (size_t i = 0; i < size_; ++i) {
    const DrawCommand& c = commands_[i];
    switch (c.kind) {
      // The primitives record instead of drawing while fb->recording is set, so replay puts pixels
      // on the screen only when recording is off.
      case DrawCommand::Kind::kLine:
        DrawLine(c.x0, c.y0, c.x1, c.y1, c.red, c.green, c.blue, fb, kTargetWork);
        break;
      case DrawCommand::Kind::kHorizontalLine:
        DrawHorizontalLine(c.x0, c.y0, c.x1, c.red, c.green, c.blue, fb, kTargetWork);
        break;
      case DrawCommand::Kind::kBox:
        FillBox(c.x0, c.y0, c.x1, c.y1, c.red, c.green, c.blue, fb, kTargetWork);
        break;
      case DrawCommand::Kind::kText:
        putString(c.x1, c.x0, c.y0, c.text.c_str(), c.red, c.green, c.blue, fb);
        break;
    }
  }
}

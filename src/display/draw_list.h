// A frame's drawing as a list. The display loop records what a cycle would
// draw into the working buffer instead of drawing it, and composes and
// presents the frame only when the list (or the background under it)
// differs from the frame on the screen: an idle screen costs no copying and
// no drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FrameBuffer;

struct DrawCommand {
  enum class Kind : uint8_t { kLine, kHorizontalLine, kBox, kText };
  Kind kind = Kind::kLine;
  // Lines and boxes: the two corners; text: slot in x1, baseline at (x0, y0).
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint8_t red = 0, green = 0, blue = 0;
  std::string text;

  bool operator==(const DrawCommand&) const = default;
};

class DrawList {
 public:
  // Starts an empty list; the storage of earlier frames is kept, so that
  // recording a frame like the last one allocates nothing.
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  const DrawCommand& operator[](size_t i) const { return commands_[i]; }

  void addShape(DrawCommand::Kind kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red,
                uint8_t green, uint8_t blue);
  void addText(int slot, int32_t x, int32_t y, const char* text, uint8_t red, uint8_t green,
               uint8_t blue);

  bool operator==(const DrawList& other) const;

  // Draws the list, in order, into the working buffer of `fb`.
  void replay(FrameBuffer* fb) const;

 private:
  DrawCommand& next();

  std::vector<DrawCommand> commands_;
  size_t size_ = 0;
};

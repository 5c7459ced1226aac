// Text on the screen as the controller draws it, rendered here with the
// project's own text code and the fonts the bench placed under its root,
// and looked for in a picture of the bench's screen.
//
// Glyphs are blended into whatever lies under them, so the expected pixels
// are the ones the text fixes whatever the background: each is rendered
// over black and over white, and where both give the same value, that is
// the value the picture must hold. Pixels of the text's box the glyphs leave
// untouched must not hold the text's colour (no other text of that colour
// is drawn there). Where a glyph blends with the background, nothing is
// asserted.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "display/display_fixture.h"
#include "support/screen_picture.h"

namespace testing_support {

struct DrawnText {
  int slot;  // the font slot (display/font_table.h)
  int x, y;  // the baseline's start
  std::string text;
  Rgb colour;
};

class ScreenText {
 public:
  // Loads the screens' fonts through the installed platform, which maps
  // their paths under the root where the bench placed them.
  ScreenText();
  ScreenText(const ScreenText&) = delete;
  ScreenText& operator=(const ScreenText&) = delete;

  // Whether the fonts loaded.
  bool ready() const { return ready_; }
  // The width the controller gives `text` in `slot`.
  int width(int slot, const std::string& text) const;
  // Empty when `picture` shows the text; else what differs.
  std::string differences(const ScreenPicture& picture, const DrawnText& text);

 private:
  // What a text fixes on the screen: pixel offsets (y * width + x) with
  // their values, and the untouched pixels of its box.
  struct Rendered {
    std::vector<std::pair<int, Rgb>> fixed;
    std::vector<int> untouched;
    Box box{0, 0, 0, 0};
  };
  const Rendered& rendered(const DrawnText& text);

  display_test::Display display_;
  FrameBuffer* fb_ = nullptr;
  bool ready_ = false;
  std::map<std::string, Rendered> cache_;
};

}  // namespace testing_support

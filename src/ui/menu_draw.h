// Colours and the text call of the menu and table pages.
#pragma once

#include <cstdint>
#include <string>

#include "display/text.h"

struct Rgb {
  uint8_t r, g, b;
};

inline constexpr Rgb kOrange{250, 150, 0};  // titles, selected rows, page messages
inline constexpr Rgb kWhite{250, 250, 250};
inline constexpr Rgb kRed{255, 0, 0};  // the cell being edited
inline constexpr Rgb kAlarmRed{250, 0, 0};
inline constexpr Rgb kLightBlue{0, 200, 255};
inline constexpr Rgb kGreen{0, 200, 0};

inline void putText(FrameBuffer* fb, int slot, int32_t x, int32_t y, const std::string& text,
                    const Rgb& c) {
  putString(slot, x, y, text.c_str(), c.r, c.g, c.b, fb);
}

// The button bar along the bottom edge and everything drawn over the
// current screen: captions with their live values, the menu page, the error
// buttons, the status page and the transmit badge.
#pragma once

#include <cstdint>

#include "core/works.h"

// One caption as the bar draws it: font slot, position and text.
struct BarCaption {
  int slot = 0;
  int x = 0;
  int y = 0;
  char text[kCaptionChars] = {};
};

// The captions the bar of `screen` shows now, two per button (first and
// second line), with the exceptions of the value edit, the settings list and
// the pending error applied (an empty text draws nothing). Refreshes the
// screen's live second lines first.
void BarCaptions(Works& works, int screen, BarCaption (&out)[kButtons][2]);

// Draws the bar of the current screen and its overlays into the working
// buffer; `parameters` is the copy of the transceiver's record the loop
// took. The drawing lock must be held.
void LoadButtons(Works& works, const int32_t* parameters);

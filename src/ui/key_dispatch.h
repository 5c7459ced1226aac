// The key dispatch of the front panel: one key event (key 1 to 6, short or
// long) turned into the action of the current screen. Runs on the GPIO
// thread, beside the display loop.
#pragma once

#include "ui/key_table.h"

struct Works;

// The row of `key` (1..6) on `screen` (0..16) in the main screens' table or
// the menu screens' table; null when the screen has no such key.
const KeyRow* FindScreenKey(int screen, int key);

// One key event: flags 0 for a short press, bit (key - 1) set for a long
// press or a repeat. Ignored during the power-off; a key that wakes the
// screen from the screensaver does only that. Returns 1 to ask for the next
// repeat of a held key, else 0. Takes the drawing lock for each step that
// changes the background.
int DecodeTasto(Works& works, int key, int flags);

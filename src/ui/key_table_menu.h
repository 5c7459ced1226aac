// What the six keys do on the settings screens (1, 2) and on the table and
// bank screens (7 to 16): a table indexed by screen whose rows hold each
// key's short and long action. The key dispatch of the front panel looks a
// key up here and in the main screens' table.
#pragma once

#include "ui/key_table.h"

// The screens of this table, in screen order.
extern const ScreenKeys kMenuScreenKeys[];
extern const int kMenuScreenKeyCount;

// The row of `key` (1..6) on `screen`, or null when the table does not
// hold the screen.
const KeyRow* FindMenuKey(int screen, int key);

// Runs the action of `key` on the current screen, long when `flags` has
// the key's bit. Returns false when the table does not hold the screen
// (the caller's own rows apply); `repeat` then stays 0.
bool DecodeMenuKey(Works& works, int key, int flags, int& repeat);

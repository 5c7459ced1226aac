// What the six keys do on the operating screens: the main screen (0), the
// tuner menu (3), the manual tune screen (4), the error page (5), the band
// table page (6) and the status page (14). A table indexed by screen whose
// rows hold each key's short and long action, of the same shape as the menu
// screens' table (key_table_menu.h).
#pragma once

#include "ui/key_table.h"

struct Works;

// The screens of this table, in screen order.
extern const ScreenKeys kMainScreenKeys[];
extern const int kMainScreenKeyCount;

// The row of `key` (1..6) on `screen`, or null when the table does not
// hold the screen.
const KeyRow* FindMainKey(int screen, int key);

// Applies the attenuator selection attShown: levels 0..3, then stand-by
// (4), then 0 again; while the amplifier transmits the stand-by step is
// skipped. Queues the attenuator level and takes the amplifier out of
// bypass, or puts it into bypass for stand-by. A bypassed amplifier that
// transmits cannot be switched: error 17, the selection goes back to
// stand-by and false is returned.
bool SetAtt(Works& works);

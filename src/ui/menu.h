// The settings menu: its list, the value texts and the keys that change a
// parameter. The catalogue of entries is menu_catalogue.h.
#pragma once

#include <cstddef>

struct Works;

// Fills the menu's state at start-up (34 entries, the first selected, no
// service action armed) and the captions of every screen (InitScreenTable):
// the one start-up call of the menu and the button bar.
void InitMenuKelo(Works& works);

// Writes the value text of entry `index` (0..34) into `text` (`cap` bytes).
// With a non-zero `shortForm` the entries with long texts (use mode, screen
// saver, peak meter, units, service switches) leave `text` unchanged.
void LoadParameterMenu(Works& works, char* text, size_t cap, int index, int shortForm);

// Applies a key (MenuKey) to the selected entry menuItem. Returns 1 when the
// caller should redraw the value at once (and may repeat the key).
int ModifyParameter(Works& works, int key);

// Entries the list shows: the last one ("Advanced Default") only when the
// panel asked for the whole menu at start-up.
int MenuVisibleCount(Works& works);
// Moves the selection one entry up (-1) or down (+1), wrapping round the
// entries shown.
void MenuListStep(Works& works, int delta);
// Whether the selected entry moves a cursor with the left and right keys
// (the screen shows those two buttons only then).
bool MenuEntryHasCursor(Works& works);

/*
 * Keeps the settings menu's state and routes work to the catalogue menuPar: the start-up reset,
 * the value text of an entry, keys applied through a row's change or enter callback, and the
 * selection moving round the entries shown. The selection menuItem is read on every key, and each
 * access checks it against 0..kMenuFileLoadEntry first.
 */
#include "ui/menu.h"

#include <string>

#include "core/shared_text.h"
#include "core/works.h"
#include "ui/menu_catalogue.h"
#include "ui/menu_rules.h"
#include "ui/screen_table.h"

namespace {

// The selected entry, or null when menuItem is out of the table.
const MenuRow* selectedRow(Works& w) {
  int i = w.menu.menuItem;
  return i >= 0 && i <= kMenuFileLoadEntry ? &menuPar[i] : nullptr;
}

}  // namespace

void InitMenuKelo(Works& w) {
  w.menu.menuCount = kMenuEntries;
  w.menu.menuItem = 0;
  w.menu.menuLock = 0;
  w.menu.filterEdit = 0;
  w.menu.fileLoad = 0;
  w.menu.defaultArm = 0;
  w.menu.advDefaultArm = 0;
  w.menu.powerOffArm = 0;
  w.menu.passCursor = 0;
  InitScreenTable(w);
}

void LoadParameterMenu(Works& w, char* text, size_t cap, int index, int shortForm) {
  if (index < 0 || index > kMenuFileLoadEntry || cap == 0) return;
  const MenuRow& row = menuPar[index];
  // Rows marked longText are skipped in the short form, leaving the caller's text as it was.
  if (shortForm != 0 && row.longText) return;
  std::string value;
  row.value(w, value);
  copyBounded(text, cap, value.c_str());
}

int ModifyParameter(Works& w, int key) {
  const MenuRow* row = selectedRow(w);
  if (row == nullptr || key < kMenuEnter || key > kMenuRight) return 0;
  if (row->locked && w.menu.menuLock != 0) return 0;
  if (key == kMenuEnter) {
    if (row->enter != nullptr) row->enter(w);
  } else if (row->change != nullptr) {
    row->change(w, key);
  }
  // kRedrawAlways answers 1 for any key, kRedrawOnStep for every key except enter, and
  // kRedrawNever never does.
  if (row->redraw == kRedrawAlways) return 1;
  return row->redraw == kRedrawOnStep && key != kMenuEnter ? 1 : 0;
}

int MenuVisibleCount(Works& w) {
  int n = w.menu.menuCount;
  if (n <= 0 || n > kMenuEntries) n = kMenuEntries;
  // Without menuAll the last entry drops out: with 34 entries, only indices 0..32 show.
  return w.input.menuAll != 0 ? n : n - 1;
}

void MenuListStep(Works& w, int delta) {
  w.menu.menuItem = menu::wrapIndex(w.menu.menuItem, delta, MenuVisibleCount(w));
}

bool MenuEntryHasCursor(Works& w) {
  const MenuRow* row = selectedRow(w);
  return row != nullptr && (row->addressEntry != 0 || row->textEntry != 0);
}

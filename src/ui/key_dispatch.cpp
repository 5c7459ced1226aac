/*
 * Routes a key event through the main table, then the menu table, to the current screen's action.
 */
#include "ui/key_dispatch.h"

#include "core/works.h"
#include "ui/key_table_main.h"
#include "ui/key_table_menu.h"
#include "ui/screensaver.h"
#include "ui/work_image.h"

const KeyRow* FindScreenKey(int screen, int key) {
  if (const KeyRow* row = FindMainKey(screen, key)) return row;
  return FindMenuKey(screen, key);
}

int DecodeTasto(Works& w, int key, int flags) {
  if (w.ui.shutdownState != 0) return 0;
  {
    DrawingLock lock(w);
    // A press that wakes the screen does nothing more.
    if (DisattivoScreenSave(w) == 1) return 0;
  }
  w.ui.MessageFlags.fetch_and(~kMsgLocked);
  int repeat = 0;
  if (const KeyRow* row = FindScreenKey(w.ui.currentScreen, key)) {
    KeyAction action = KeyIsLong(key, flags) ? row->longPress : row->shortPress;
    if (action != nullptr) repeat = action(w);
  }
  // The second-function flag lasts for one key event only.
  w.ui.MessageFlags.fetch_and(~kMsgSecondFunction);
  return repeat;
}

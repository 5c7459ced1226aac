/*
 * Implements the key table lookup, the long-press test, and the shared screen-switch and
 * wrapping-counter steps.
 */
#include "ui/key_table.h"

#include "core/works.h"

const KeyRow* FindKeyRow(const ScreenKeys* table, int count, int screen, int key) {
  if (key < 1 || key > 6) return nullptr;
  for (int i = 0; i < count; ++i)
    if (table[i].screen == screen) return &table[i].key[key - 1];
  return nullptr;
}

bool KeyIsLong(int key, int flags) {
  return key >= 1 && key <= 6 && (flags & (1 << (key - 1))) != 0;
}

int GoToScreen(Works& w, int screen) {
  w.ui.currentScreen = screen;
  return 0;
}

void WrapCounter(std::atomic<int32_t>& c, int delta, int limit) {
  if (limit <= 0) {
    c = 0;
    return;
  }
  int v = c + delta;
  // With limit 3: 2 + 1 gives 0, and 0 − 1 gives 2.
  c = v >= limit ? 0 : v < 0 ? limit - 1 : v;
}

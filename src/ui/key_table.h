// The shape of the key tables: for each screen, each key's short and long
// action; and the small steps the rows share. The main and tuner screens
// (key_table_main.h) and the menu and table screens (key_table_menu.h) each
// hold one table of this shape; the key dispatch (key_dispatch.h) looks a
// key up in both.
#pragma once

#include <atomic>
#include <cstdint>

struct Works;

// An action returns the repeat request (1: repeat while the key is held).
using KeyAction = int (*)(Works&);

struct KeyRow {
  KeyAction shortPress;  // null: nothing
  KeyAction longPress;   // null: nothing
};

struct ScreenKeys {
  int32_t screen;
  KeyRow key[6];  // keys 1 to 6
};

// A row whose short and long press do the same.
constexpr KeyRow both(KeyAction a) { return {a, a}; }
constexpr KeyRow kNoKey{nullptr, nullptr};

// The row of `key` (1..6) on `screen` in `table`, or null.
const KeyRow* FindKeyRow(const ScreenKeys* table, int count, int screen, int key);

// Whether `flags` marks the event of `key` as long (or a repeat).
bool KeyIsLong(int key, int flags);

// Switches to `screen`; returns 0 (no repeat), so that a row can end with it.
int GoToScreen(Works& works, int screen);

// Adds `delta` to a counter that runs 0 .. limit - 1: past the top it
// becomes 0, below 0 it becomes limit - 1. A limit of 0 or less gives 0.
void WrapCounter(std::atomic<int32_t>& counter, int delta, int limit);

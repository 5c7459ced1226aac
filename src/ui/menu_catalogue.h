// The catalogue of the settings menu: one row per parameter, with the text
// of its value, the rule its keys follow and what enter does. The generic
// rules (step within limits, toggle, wrap an index) are in menu_rules.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/menu_state.h"

struct Works;

// What ModifyParameter returns for a row: whether the caller redraws (and
// may repeat the key) at once.
enum MenuRedraw : uint8_t {
  kRedrawNever = 0,
  kRedrawAlways = 1,  // any key
  kRedrawOnStep = 2,  // keys other than enter
};

struct MenuRow {
  int32_t number;
  const char* section;
  const char* label;
  uint8_t textEntry;     // 1: the remote pass phrase
  uint8_t addressEntry;  // 1: a network address, edited byte by byte
  // The value text.
  void (*value)(Works&, std::string& out);
  // Keys 1 to 4 (down, up, left, right); null: they change nothing.
  void (*change)(Works&, int key);
  // The enter key; null: nothing.
  void (*enter)(Works&);
  // Ignores every key while menuLock is set.
  bool locked;
  // The short form of LoadParameterMenu leaves the text unchanged.
  bool longText;
  MenuRedraw redraw;
  // The part of the value text under an edit cursor, drawn apart; null or
  // false: none.
  bool (*cursorSpan)(Works&, const std::string& text, size_t& begin, size_t& end);
  int32_t visible;
};

// The 34 entries and, at index 34, the hidden file-load entry (Kelosetup).
extern const MenuRow menuPar[kMenuEntries + 1];
inline const MenuRow& Kelosetup = menuPar[kMenuFileLoadEntry];

// Screensaver times and search time-outs by their setup-file index.
inline constexpr const char* SaveScreenVal[6] = {"5min", "10min", "20min", "30min", "60min", "1min"};
inline constexpr const char* SWRTimeout[5] = {"25sec", "20sec", "15sec", "10sec", "5sec"};

// The few rules the settings menu's entries share: step a value within
// limits, toggle a choice, wrap or clamp an index into a table of texts.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "ui/menu_state.h"

namespace menu {

// +1 for the up key, -1 for the down key, 0 for the others.
inline int direction(int key) { return key == kMenuUp ? 1 : key == kMenuDown ? -1 : 0; }

// Steps by `step` in the key's direction and holds the result in lo..hi.
template <typename T, typename S>
void stepClamped(std::atomic<T>& field, int key, S step, S lo, S hi) {
  int d = direction(key);
  if (d == 0) return;
  S v = static_cast<S>(field.load()) + d * step;
  field = static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

// Steps up while below `hi`, down while above `lo` (one step may pass the
// limit, as the plot settings do).
template <typename T, typename S>
void stepWhile(std::atomic<T>& field, int key, S step, S lo, S hi) {
  S v = static_cast<S>(field.load());
  int d = direction(key);
  if ((d > 0 && v < hi) || (d < 0 && v > lo)) field = static_cast<T>(v + d * step);
}

// A floating value kept in whole units of 1/scale (tenths, hundredths), so
// that repeated steps do not drift.
template <typename T>
long inUnits(const std::atomic<T>& field, double scale) {
  return std::lround(static_cast<double>(field.load()) * scale);
}
template <typename T>
void setUnits(std::atomic<T>& field, long units, double scale) {
  field = static_cast<T>(units / scale);
}

template <typename T>
void toggle(std::atomic<T>& field) {
  field = static_cast<T>(field.load() == 0 ? 1 : 0);
}

// An index read from the setup file may be anything: hold it in 0..n-1
// before it indexes a table.
inline int clampIndex(long v, int n) { return v < 0 ? 0 : v >= n ? n - 1 : static_cast<int>(v); }

// Next (up) or previous (down) index, wrapping within 0..n-1; a value out of
// range first comes back into it.
inline int wrapIndex(long v, int d, int n) {
  long w = (clampIndex(v, n) + d) % n;
  return static_cast<int>(w < 0 ? w + n : w);
}

}  // namespace menu

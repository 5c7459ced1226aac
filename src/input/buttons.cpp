#include "input/buttons.h"

#include "core/works.h"

namespace {
// The repeats after the first long event, and from the 16th event on.
constexpr double kRepeatSeconds = 0.1;
constexpr double kFastRepeatSeconds = 0.02;
constexpr int kFastRepeatFrom = 15;  // repeats before the fast ones
// The screen announces the long event this much before it fires.
constexpr double kAnnounceSeconds = 0.15;

bool levelPressed(uint32_t levels, int key) { return ((levels >> buttonPin(key)) & 1) == 0; }

bool othersReleased(const PanelButtons& b, int key) {
  for (int k = 1; k <= kButtons; ++k)
    if (k != key && b.key[k - 1].pressed) return false;
  return true;
}

int deliver(Works& w, int key, int flags) { return w.services.keyEvent(w, key, flags); }

// The long event, then each repeat the dispatch asks for.
void timePress(Works& w, PanelButtons& b, int key, int64_t nowMs) {
  if (!b.waitingLong) return;
  double threshold = b.repeats == 0                ? w.ui.TIME_LONG_PRESS.load()
                     : b.repeats < kFastRepeatFrom ? kRepeatSeconds
                                                   : kFastRepeatSeconds;
  double t = static_cast<double>(nowMs - b.startMs) / 1000.0 - threshold;
  if (t > -kAnnounceSeconds) w.ui.MessageFlags.fetch_or(kMsgSecondFunction);
  if (t <= 0) return;
  b.longFired = true;
  b.waitingLong = false;
  if (deliver(w, key, 1 << (key - 1)) != 0) {
    ++b.repeats;
    b.startMs = nowMs;
    b.waitingLong = true;
  }
}
}  // namespace

void WatchServiceCombinations(Works& w, PanelButtons& b, uint32_t levels) {
  bool service = levelPressed(levels, 2) && levelPressed(levels, 3) && levelPressed(levels, 5);
  bool all = levelPressed(levels, 1) && levelPressed(levels, 6);
  if (!service && !all) {
    b.comboPasses = 0;
    return;
  }
  if (++b.comboPasses <= kComboPasses) return;
  if (service) w.input.serviceMode = 1;
  if (all) w.input.menuAll = 1;
}

void ScanButtons(Works& w, PanelButtons& b, uint32_t levels, int64_t nowMs) {
  for (int key = 1; key <= kButtons; ++key) {
    ButtonState& s = b.key[key - 1];
    bool released = false;
    // Debounce. The count survives a return to the accepted level, so
    // scattered bounces add up.
    if (levelPressed(levels, key) != s.pressed) {
      if (s.bounce < kDebouncePasses) {
        ++s.bounce;
      } else if (othersReleased(b, key)) {
        s.pressed = !s.pressed;
        s.bounce = 0;
        released = !s.pressed;
      }
    }
    if (b.timed == 0 && s.pressed) {
      b.timed = key;
      b.startMs = nowMs;
      b.repeats = 0;
      b.waitingLong = true;
      b.longFired = false;
    }
    if (b.timed == key && s.pressed) timePress(w, b, key, nowMs);
    if (released) {
      if (b.timed == key) {
        if (!b.longFired) deliver(w, key, 0);
        b.timed = 0;
        b.waitingLong = false;
        b.longFired = false;
      }
      b.repeats = 0;
    }
  }
}

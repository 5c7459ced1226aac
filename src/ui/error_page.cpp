/*
 * Draws the error buttons. DrawError snapshots the error list and places up to six of its last
 * entries into fixed slots between y 370 and 415. DrawTastoErrore copies one description under the
 * error mutex, then paints its box, border and two text lines.
 */
#include "ui/error_page.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "protection/errors.h"

namespace {

constexpr int kSlots = 6;
constexpr int kSlotX[kSlots][2] = {{5, 130},   {133, 263}, {266, 396},
                                   {399, 529}, {532, 662}, {665, 795}};

}  // namespace

void DrawError(Works& w) {
  if (w.ui.overlayFlags != 0) return;
  const std::vector<int32_t> list = ErrorListSnapshot(w);
  const int shown = std::min<int>(static_cast<int>(list.size()), kSlots);
  // The newest entries, newest in the leftmost slot used.
  for (int i = 0; i < shown; ++i) {
    // With two errors, shown is 2: the newest takes slot 4 and the next slot 5.
    const int slot = kSlots - shown + i;
    DrawTastoErrore(w, kSlotX[slot][0], kSlotX[slot][1], list[list.size() - 1 - i]);
  }
}

void DrawTastoErrore(Works& w, int x1, int x2, int code) {
  if (code < 0 || code >= kErrCodes) return;
  ErrDescEntry d;
  {
    std::lock_guard<std::mutex> lock(w.errors.errMutex);
    // Copied under the lock so that drawing runs without holding it.
    d = w.errors.ErrDesc[code];
  }
  d.line1[sizeof d.line1 - 1] = '\0';
  d.line2[sizeof d.line2 - 1] = '\0';
  FrameBuffer* fb = w.proc.fbCtx;
  const bool red = (d.flags & kErrShownRed) != 0;
  FillBox(x1, 370, x2, 415, red ? 255 : 250, red ? 30 : 150, 0, fb, kTargetWork);
  DrawRect(w, x1, 370, x2, 415, 255, 255, 255);
  putString(10, x1 + 4, 390, d.line1, 250, 250, 250, fb);
  putString(10, x1 + 4, 410, d.line2, 250, 250, 250, fb);
}

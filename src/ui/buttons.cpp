/*
 * Builds and draws the bottom button bar. BarCaptions copies the screen's caption record under
 * captionLock and fills two caption lines per button. It blanks keys that have nothing to act on,
 * and it turns button 6 into "RESET Error" when an error stands on the main or tuner menu screen.
 * LoadButtons draws the bar background, the long-press marks, the frame lines and the captions,
 * then the parameter, error and status areas.
 */
#include "ui/buttons.h"

#include <mutex>

#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "protection/errors.h"
#include "ui/error_page.h"
#include "ui/labels.h"
#include "ui/menu.h"
#include "ui/menu_page.h"
#include "ui/screen_table.h"
#include "ui/status_page.h"

namespace {

constexpr int kBarTop = 420;
constexpr int kBarBottom = 479;
// Each button's x range, both ends included.
constexpr int kButtonX[kButtons][2] = {{0, 129},   {133, 262}, {266, 395},
                                       {399, 528}, {532, 661}, {665, 798}};
constexpr int kFrameTopX[kButtons][2] = {{1, 129},   {134, 262}, {267, 395},
                                         {400, 529}, {533, 662}, {666, 798}};
constexpr int kSeparatorX[kButtons] = {130, 263, 396, 529, 662, 799};
constexpr int kLine1X[kButtons] = {20, 143, 276, 409, 542, 675};
constexpr int kLine2X[kButtons] = {25, 153, 286, 419, 552, 695};

void drawBar(FrameBuffer* fb, uint8_t marks) {
  for (const auto& b : kButtonX)
    FillBox(b[0], kBarTop, b[1] + 1, kBarBottom + 1, 40, 40, 40, fb, kTargetWork);
  // A marked button gets a two-pixel line on rows 478 and 479.
  for (int y : {478, 479}) {
    if (marks & kMarkButton1) DrawHorizontalLine(2, y, 128, 250, 150, 0, fb, kTargetWork);
    if (marks & kMarkButton6) DrawHorizontalLine(667, y, 797, 250, 150, 0, fb, kTargetWork);
  }
  for (const auto& t : kFrameTopX)
    DrawHorizontalLine(t[0], kBarTop, t[1] + 1, 120, 120, 120, fb, kTargetWork);
  for (int x : kSeparatorX) DrawLine(x, kBarTop, x, kBarBottom, 120, 120, 120, fb, kTargetWork);
}

}  // namespace

void BarCaptions(Works& w, int screen, BarCaption (&out)[kButtons][2]) {
  // A screen index out of range falls back to the main screen's captions.
  if (screen < 0 || screen >= kScreenRecords) screen = kScreenMain;
  RefreshLiveLabels(w, screen);
  ScreenRecord r;
  {
    std::lock_guard<std::mutex> lock(w.ui.captionLock);
    // The record is copied under the lock, so the captions come from one consistent record.
    r = w.ui.Kelomenu[screen];
  }
  const bool errorKey = (screen == kScreenMain || screen == kScreenTunerMenu) &&
                        (VerifyError(w) || fatalErrorStands(w.proc));
  const bool cursorEntry = MenuEntryHasCursor(w);
  for (int b = 0; b < kButtons; ++b) {
    for (int l = 0; l < 2; ++l) {
      BarCaption& c = out[b][l];
      c.slot = l;
      c.x = l == 0 ? kLine1X[b] : kLine2X[b];
      c.y = l == 0 ? 445 : 472;
      copyBounded(c.text, sizeof c.text, r.label[b][l]);
    }
    // "<" and ">" move a cursor: only the addresses and the pass phrase
    // have one.
    const bool blank = (screen == kScreenValueEdit && (b == 1 || b == 2) && !cursorEntry) ||
                       (screen == kScreenSettings && b == 5 && w.ui.entryIsHeading);
    // Both caption lines are blanked for the "<" and ">" keys when no cursor applies, and for
    // button 6 on a settings heading.
    if (blank) out[b][0].text[0] = out[b][1].text[0] = '\0';
    if (b == 5 && errorKey) {
      // The RESET caption is moved to x 690, in place of the record's first-line position.
      out[b][0].x = 690;
      copyText(out[b][0].text, "RESET");
      copyText(out[b][1].text, " Error ");
    }
  }
}

void LoadButtons(Works& w, const int32_t* parameters) {
  FrameBuffer* fb = w.proc.fbCtx;
  int screen = w.ui.currentScreen;
  if (screen < 0 || screen >= kScreenRecords) screen = kScreenMain;
  BarCaption captions[kButtons][2];
  BarCaptions(w, screen, captions);
  uint8_t marks;
  {
    std::lock_guard<std::mutex> lock(w.ui.captionLock);
    marks = w.ui.Kelomenu[screen].longPress;
  }
  drawBar(fb, marks);
  for (const auto& button : captions)
    for (const BarCaption& c : button) putString(c.slot, c.x, c.y, c.text, 250, 150, 0, fb);
  DrawParameters(w);
  DrawError(w);
  ViewStatusInfo(w, parameters);
  ViewStatusTX(w);
}

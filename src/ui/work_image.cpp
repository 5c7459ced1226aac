/*
 * Picks and loads the main screen's background picture. The view number and the amplifier's power
 * class choose the picture name. SetWorkImg loads that picture and sets the spectrum layout. The
 * other functions run the load under a DrawingLock, or run it when the status page closes.
 */
#include "ui/work_image.h"

#include "core/works.h"
#include "display/framebuffer.h"
#include "display/png_image.h"
#include "links/links_state.h"

DrawingLock::DrawingLock(Works& w) {
  // With no framebuffer context, lock_ stays empty and the scope holds nothing.
  if (w.proc.fbCtx != nullptr) lock_ = std::unique_lock<std::mutex>(w.proc.fbCtx->lock);
}

const char* ViewPictureName(int view, unsigned char powerClass) {
  // Only the character '1' selects the "b" pictures; every other class gets the plain ones.
  const bool high = powerClass == '1';
  switch (view) {
    case 1:
    case 3:
      return high ? "img1b" : "img1";
    case 2:
      return high ? "img3b" : "img3";
    case 4:
    case 5:
      return "m5a";
    default:
      return nullptr;
  }
}

void SetWorkImg(Works& w) {
  const int view = w.ui.ViewType;
  SpectrumView& s = w.ui.spectrum;
  if (view == 4) {
    s.divX = 16;
    s.spectrumSpan = 160000;
    s.xRangeEnd = kSpectrumBins;
  } else if (view == 5) {
    s.divX = 8;
    s.spectrumSpan = 80000;
    s.xRangeEnd = kSpectrumBins / 2;
  }
  // The settings list and its value edit stand on the plain page: their
  // white and orange lines cannot be read over a meter.
  const int screen = w.ui.currentScreen;
  const bool settings = screen == kScreenSettings || screen == kScreenValueEdit;
  // A null name leaves imageName as it was, so a view with no picture keeps the previous one.
  if (const char* name = settings ? "statusB" : ViewPictureName(view, w.board.boardPowerClass))
    copyText(w.ui.imageName, name);
  getPng(w, 1);
  fbSetBack(w.proc.fbCtx);
  if (w.op.ModeWorkIdx != 1) w.setup->EnableRixLink = '0';
}

void RestoreWorkImage(Works& w) {
  DrawingLock lock(w);
  SetWorkImg(w);
}

void LoadBackground(Works& w, const char* name) {
  DrawingLock lock(w);
  copyText(w.ui.imageName, name);
  if (w.proc.fbCtx == nullptr) return;
  getPng(w, 1);
  fbSetBack(w.proc.fbCtx);
}

int EscFromStatus(Works& w) {
  if ((w.ui.overlayFlags & kOverlayStatus) == 0) return 0;
  // Clears only the status bit; the other overlay bits stay as they are.
  w.ui.overlayFlags.fetch_and(~kOverlayStatus);
  SetWorkImg(w);
  return 1;
}

/*
 * Tracks the last activity and, once the selected delay passes, shows the start picture. The next
 * key press restores the main screen. Also keeps the date-time text in step with the clock.
 */
#include "ui/screensaver.h"

#include <ctime>

#include "core/works.h"
#include "display/framebuffer.h"
#include "display/png_image.h"
#include "platform/platform.h"
#include "ui/work_image.h"

int ScreenSaverMinutes(const Works& w) {
  const int idx = w.ui.SaveScreenIdx;
  return idx >= 0 && idx < 6 ? SaveScreen[idx] : SaveScreen[4];
}

int DisattivoScreenSave(Works& w) {
  w.ui.lastActivity = monotonicMs();
  if (w.ui.saverActive == 0) return 0;
  w.ui.overlayFlags = 0;
  w.ui.currentScreen = kScreenMain;  // before the picture: the main screen's
  SetWorkImg(w);
  w.ui.saverActive = 0;
  trace("----------> DISATTIVO SAVE SCREEN\n");
  return 1;
}

void ScreenSaverCheck(Works& w) {
  if (w.ui.saverActive != 0) return;
  // Whole minutes only: 59 minutes 59 seconds against a 60-minute delay does not start it yet.
  const int64_t minutes = (monotonicMs() - w.ui.lastActivity) / 60000;
  if (minutes < ScreenSaverMinutes(w)) return;
  w.ui.saverActive = 1;
  copyText(w.ui.imageName, w.board.boardPowerClass == '1' ? "start120" : "start");
  getPng(w, 1);
  fbSetBack(w.proc.fbCtx);
}

void ReadDataOra(Works& w) {
  int64_t (*clock)() = w.ui.wallClock;
  const time_t now = clock != nullptr ? static_cast<time_t>(clock()) : time(nullptr);
  // exchange stores the new second and returns the old one, so the text is formatted once per
  // second.
  if (w.ui.dateTimeSecond.exchange(now) == now) return;
  struct tm local {};
  localtime_r(&now, &local);
  char text[80];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  w.ui.dateTime.set(text);
}

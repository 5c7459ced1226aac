// The thread bodies that belong to start-up itself.
#include "app/startup_threads.h"

#include <cstdio>

#include "app/mailbox.h"
#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "platform/platform.h"

// Counts down once a second from waitRIX, drawing each value when a frame buffer exists, until
// startInitThread drops to 0. With waitRIX 8, the front-panel command goes out on the fourth pass,
// when the screen shows 5.
void LoadThread(Works& w) {
  int counter = w.proc.waitRIX;
  bool sent = false;
  while (w.proc.startInitThread != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "Loading ...%2d", counter);
    if (!sent && counter == 5) {
      CmandoTinyconAttesaStato(w, 181);
      sent = true;
    }
    if (w.proc.fbCtx != nullptr) {
      DisplayLock lock(w.proc.fbCtx->lock);
      fbSetBack(w.proc.fbCtx);
      putString(9, 300, 400, text, 255, 255, 255, w.proc.fbCtx);
      fbRealize(w.proc.fbCtx);
    }
    --counter;
    trace("Time %s..\n", text);
    sleepMs(1000);
  }
  // Set only after the loop ends, so loadDone means the countdown has stopped drawing.
  w.proc.loadDone = 1;
}

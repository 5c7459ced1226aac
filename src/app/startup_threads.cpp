// The thread bodies that belong to start-up itself.
#include "app/startup_threads.h"

#include <cstdio>
#include <ctime>

#include "app/mailbox.h"
#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "platform/platform.h"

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
  w.proc.loadDone = 1;
}

void LANInfoThread(Works& w) {
  w.proc.lanBusy = 1;
  w.proc.lanReadTime = time(nullptr);
  w.proc.lanBusy = 0;
}

void AggFWThread(Works& w) {
  // Confirms a good start 30 s in; a controller closing earlier has not
  // started well.
  for (int i = 0; i < 30 && w.proc.running != 0; ++i) sleepMs(1000);
}

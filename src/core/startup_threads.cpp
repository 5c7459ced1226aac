// The thread bodies that belong to start-up itself.
#include <cstdio>
#include <ctime>

#include "core/mailbox.h"
#include "core/threads.h"
#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "platform/platform.h"

void LoadThread(Works& w) {
  int counter = waitRIX;
  bool sent = false;
  while (startInitThread != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "Loading ...%2d", counter);
    if (!sent && counter == 5) {
      CmandoTinyconAttesaStato(w, 181);
      sent = true;
    }
    if (w.fbCtx != nullptr) {
      DisplayLock lock(w.fbCtx->lock);
      fbSetBack(w.fbCtx);
      putString(9, 300, 400, text, 255, 255, 255, w.fbCtx);
      fbRealize(w.fbCtx);
    }
    --counter;
    trace("Time %s..\n", text);
    sleepMs(1000);
  }
  w.loadDone = 1;
}

void LANInfoThread(Works& w) {
  w.lanBusy = 1;
  w.lanReadTime = time(nullptr);
  w.lanBusy = 0;
}

void AggFWThread(Works& w) {
  // Confirms a good start 30 s in; a controller closing earlier has not
  // started well.
  for (int i = 0; i < 30 && w.running != 0; ++i) sleepMs(1000);
}

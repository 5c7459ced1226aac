#include "app/mailbox.h"

#include "app/threads.h"
#include "core/works.h"
#include "platform/platform.h"

namespace {
// The GPIO thread empties the mailbox within a few milliseconds; a mailbox
// that stays full this long means nobody serves it.
constexpr int kWaitLimitMs = 2000;

bool waitEmpty(Works& w) {
  for (int waited = 0; w.proc.tinyCmd != 0; waited += 2) {
    if (waited >= kWaitLimitMs || !ThreadCreated(kThrGPIO)) {
      logError("front-panel command %d not taken by the GPIO thread", w.proc.tinyCmd.load());
      return false;
    }
    sleepMs(2);
  }
  return true;
}

bool post(Works& w, int code) {
  if (!waitEmpty(w)) return false;
  w.proc.tinyCmd = static_cast<uint8_t>(code & 0xff);
  return waitEmpty(w);
}
}  // namespace

void CmandoTiny(Works& w, int code) {
  // Without the GPIO thread nobody would ever empty the mailbox.
  if (!ThreadCreated(kThrGPIO)) return;
  post(w, code);
}

void CmandoTinyconAttesaStato(Works& w, int code) {
  if (!ThreadCreated(kThrGPIO)) return;
  if (!post(w, code) || !post(w, code)) return;
  trace("CmandoTinyconAttesaStato stato: ...%x\n", w.proc.tinyStatus.load());
}

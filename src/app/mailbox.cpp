#include "app/mailbox.h"

#include "app/threads.h"
#include "core/works.h"
#include "platform/platform.h"

namespace {
// The GPIO thread takes a command within 201 of its passes and sends it in
// about 12 ms. The wait is measured in those passes, so that it holds on a
// bench clock run faster or a machine under load alike: a command still
// there after 1000 passes (2 s) is not being served, and neither is one
// while the thread makes no pass at all for 5000 of the caller's own 2 ms
// sleeps (10 s).
constexpr uint32_t kWaitLimitPasses = 1000;
constexpr int kStuckLimitSleeps = 5000;

bool waitEmpty(Works& w) {
  const uint32_t start = w.input.gpioPasses;
  uint32_t seen = start;
  int still = 0;
  while (w.proc.tinyCmd != 0) {
    uint32_t passes = w.input.gpioPasses;
    still = passes == seen ? still + 1 : 0;
    seen = passes;
    if (passes - start >= kWaitLimitPasses || still >= kStuckLimitSleeps || w.proc.running == 0 ||
        !ThreadCreated(kThrGPIO)) {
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

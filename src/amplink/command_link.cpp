/*
 * Chooses the Linear thread's next link state from the shared link fields of Works. LastCmdSent
 * keeps each command's letters and state so that GestRetrayCMD can restore that state and resend
 * it, up to three times, before it raises the link error and returns to status polling.
 * NextCmdPriority takes queued states from the command ring first.
 */
#include "amplink/command_link.h"

#include <cstdio>

#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "station/thresholds.h"

void LastCmdSent(Works& w, char letter1, char letter2, int state) {
  w.link.lastCmd.code[0] = letter1;
  w.link.lastCmd.code[1] = letter2;
  w.link.lastCmd.code[2] = '\0';
  w.link.lastCmd.state = state;
}

void NextCmdPriority(Works& w, int fallback) {
  w.link.retryCount = 0;
  w.link.linearProcessStatus = fallback;
  if (w.link.cmdPending == 0) return;
  int32_t state = 0;
  // The pending flag is set but the ring is empty: the flag clears, and a queued error reset now
  // counts as drained.
  if (!PopCmdLinear(w, state)) {
    w.link.cmdPending = 0;
    if (w.link.ErrResetPhase == kErrResetQueued) {
      trace(">>> ERRORI: Send All CMD for Error\n");
      w.link.ErrResetPhase = kErrResetDrained;
    }
    return;
  }
  w.link.linearProcessStatus = state;
  trace("cmd ext: %d\n", state);
}

void GestRetrayCMD(Works& w) {
  ++w.link.retryTotal;
  char c1 = w.link.lastCmd.code[0], c2 = w.link.lastCmd.code[1];
  // Counts 0, 1 and 2 resend the command; the next failure, with the count at 3, gives up.
  if (w.link.retryCount < 3) {
    ++w.link.retryCount;
    w.link.linearProcessStatus = w.link.lastCmd.state;
    trace("--------------------------------------- ERROR LINEAR: RETRAY %c%c (%d , %d)\n", c1, c2,
          w.link.retryTotal.load(), w.link.retryCount.load());
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "Err %c%c", c1, c2);
  w.errors.errLinkText.set(text);
  // The error is added only while the timer is zero, so later give-ups during that time change
  // only the text.
  if (w.errors.errLinkTimer == 0) {
    AddErrore(w, kErrComm);
    w.errors.errLinkTimer = 2000;
  }
  trace(
      "---------------------------------------STOP RETRAY!! %c%c (%d, %d) Restart da ST "
      "(Timer: %i)\n",
      c1, c2, w.link.retryTotal.load(), w.link.retryCount.load(), w.errors.errLinkTimer.load());
  ++w.link.retryFailures;
  w.link.linearProcessStatus = kLinkStatus;
  w.link.retryCount = 0;
}

void InitMicroCmd(Works& w) {
  trace("Init CRT ... \n");
  for (int s : {kLinkVersion, kLinkEeprom0, kLinkEeprom1, kLinkEeprom2, kLinkEeprom3, kLinkProtOff})
    IncPNTIn_CMDLinear(s, w);
  w.thresh.TSrow = kTSrowNone;
  SearchCambioSoglie_TS(w);
  // Set before kLinkFan is queued, because that command sends FanSpeed.
  w.thermal.FanSpeed = 100;
  w.thermal.FanSpeedPrev = 100;
  for (int s :
       {kLinkFan, kLinkInputAntenna, kLinkAntenna, kLinkFreqSense, kLinkTuneVal, kLinkProtParams,
        kLinkGenericMode, kLinkGeneralRead, kLinkClearProt, kLinkResetDone, kLinkCurrentMult})
    IncPNTIn_CMDLinear(s, w);
}

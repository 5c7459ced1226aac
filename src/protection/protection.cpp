/*
 * Reacts to the shared error list: it removes codes, decides what a reset does, queues the board
 * commands that re-arm the amplifier and restarts the remote services. Codes leave the list only
 * through removeCodes or DeleteErrore. removeCodes edits ErrList under errMutex and reports each
 * removal after the lock is released. ResetBiasCmd puts the re-arm commands on the command ring.
 * GestErrore hands a protection reset to the link through ErrResetPhase and cmdPending.
 */
#include "protection/protection.h"

#include "core/command_ring.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"

// The list and its flags are changed under errMutex only; commands are
// queued after the lock is released, so that no thread ever holds the list
// and the command ring at once.

namespace {

uint8_t flagsNow(Works& w) { return ErrFlagsSnapshot(w); }

// Removes the listed codes whose descriptor has all bits of `mask` (0: every
// code). The transceiver port error stays until restart.
void removeCodes(Works& w, uint8_t mask) {
  int removed[kErrCodes];
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(w.errors.errMutex);
    int kept = 0;
    for (int i = 0; i < w.errors.ErrCount; ++i) {
      int code = w.errors.ErrList[i];
      // A mask of 0 matches every code, since x & 0 is always 0; with kErrTemporary, only codes
      // whose descriptor carries that bit match.
      bool match = (w.errors.ErrDesc[code].flags & mask) == mask;
      if (match && code != kErrSerPortOpen) {
        trace("Del temp err: %i (%i , %i)\n", code, i, w.errors.ErrCount);
        removed[count++] = code;
        continue;
      }
      // Kept codes are packed to the front in their old order, and ErrCount then shrinks to their
      // number.
      w.errors.ErrList[kept++] = code;
    }
    w.errors.ErrCount = kept;
  }
  // Removed codes are reported one by one, in list order, with errMutex no longer held.
  for (int i = 0; i < count; ++i) w.services.errorChanged(w, removed[i], false);
}

void removeTemporary(Works& w) {
  // The flag bit is cleared in a second locked step, after the codes have gone and been reported.
  removeCodes(w, kErrTemporary);
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  w.errors.ErrFlags &= static_cast<uint8_t>(~kErrFlagTemporary);
}

}  // namespace

void AttivaDisattivaProtezione(Works& w, int on) {
  // Any value other than 1 switches protection off.
  if (on == 1) {
    IncPNTIn_CMDLinear(kLinkProtOn, w);
    IncPNTIn_CMDLinear(kLinkAttenuatorMax, w);
    trace("PROTEZIONE ON -------------\n");
  } else {
    IncPNTIn_CMDLinear(kLinkProtOff, w);
    trace("PROTEZIONE OFF -------------\n");
  }
}

int GPIO_Errori(Works& w) {
  // Any flag bit set means a reset is pending, and GestErrore handles it whole.
  if (flagsNow(w) != 0) {
    trace("----------> 1- ERRORI!!\n");
    GestErrore(w);
    return 1;
  }
  int oldest = ExistAnError(w);
  if (oldest < 0) return 0;
  GestErroreRemote(w);
  // A temperature code alone stays in the list and gives 0; any other code re-arms the board and
  // empties the list.
  if (!isTemperatureCode(oldest)) {
    trace("----------> 3- ERRORI!!\n");
    VerificaEsistonoErrori(w);
    return 1;
  }
  trace("----------> 2- ERRORI!!\n");
  return 0;
}

void GestErrore(Works& w) {
  trace(">>> ERRORI: GestErrore\n");
  // The micro-reset code is handled first, on every call, whatever the flags are.
  if (ExistError(w, kErrMicroReset)) {
    w.services.InitMicroCmd(w);
    DeleteErrore(w, kErrMicroReset);
    trace("DELETE Err RESET MICRO\n");
  }
  uint8_t flags = flagsNow(w);
  // The branches exclude each other: protection wins over temporary, and the list is emptied only
  // when neither flag is set.
  if (flags & kErrFlagProtection) {
    trace(">>> ERRORI: ResetBiasCmd\n");
    ResetBiasCmd(w);
    // The phase first: the link may drain the queue as soon as cmdPending
    // is seen, and must then find the reset under way.
    w.link.ErrResetPhase = kErrResetQueued;
    w.link.cmdPending = 1;
  } else if (flags & kErrFlagTemporary) {
    removeTemporary(w);
  } else if (ExistAnError(w) >= 0) {
    trace(">>> ERRORI2: VerificaEsistonoErrori\n");
    VerificaEsistonoErrori(w);
  }
  // The remote restart and bankLoaded = -1 run on every path, after the error handling.
  GestErroreRemote(w);
  w.op.bankLoaded = -1;
  trace(">>> END GEST ERRORE!! %i\n", static_cast<int>(ErrorListSnapshot(w).size()));
}

void ResetBiasCmd(Works& w) {
  uint8_t alarm = w.meas.stAlarm;
  // The clear command is queued only when the board reports an alarm, in stAlarm or in stFlags2.
  // The rest is always queued, in this order: protection off, amplifier state, attenuator.
  if (alarm != 0 || (w.meas.stFlags2 & kSt2Alarm)) {
    IncPNTIn_CMDLinear(kLinkClearProt, w);
    trace(">>> ERRORI: RESET Protezione AMPL!\n");
  }
  if (alarm & kStAlarmBoardReset) w.services.InitMicroCmd(w);
  IncPNTIn_CMDLinear(kLinkProtOff, w);
  // The bypass state is sent again as it is.
  IncPNTIn_CMDLinear(isAmpBypassed(w.op) ? kLinkAmpBypass : kLinkAmpOn, w);
  IncPNTIn_CMDLinear(kLinkAttenuator, w);
}

void VerificaEsistonoErrori(Works& w) {
  int oldest = ExistAnError(w);
  // With an empty list, no commands are queued.
  if (oldest < 0) return;
  trace("FOUND ERR: %d \n", oldest);
  ResetBiasCmd(w);
  // Mask 0 removes every code except the transceiver port error.
  removeCodes(w, 0);
}

void ClearDisplayError(Works& w) {
  uint8_t flags;
  {
    std::lock_guard<std::mutex> lock(w.errors.errMutex);
    // The bit is set and the whole byte is read in one locked step. The trace therefore prints the
    // flags with this bit included: flags 3 print '3'.
    w.errors.ErrFlags |= kErrFlagDisplayCleared;
    flags = w.errors.ErrFlags;
  }
  for (int code : {kErrTuneTimeout, kErrTuneSwr, kErrTuneRixAbort}) DeleteErrore(w, code);
  trace(" -->reset protezione %c\n", static_cast<char>('0' + flags));
}

void GestErroreSerial(Works& w) {
  ClearDisplayError(w);
  // Each check reads the flags afresh. The protection bit itself stays set here;
  // ReleaseProtectionLatch clears it later, together with the display-cleared bit.
  if (flagsNow(w) & kErrFlagProtection) removeCodes(w, 0);
  if (flagsNow(w) & kErrFlagTemporary) removeTemporary(w);
  if (ExistAnError(w) >= 0) VerificaEsistonoErrori(w);
  w.op.bankLoaded = -1;
}

void ReleaseProtectionLatch(Works& w) {
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  // Example: ErrFlags 0b11 becomes 0, while 0b01 stays 0b01 until a reset has set bit 1.
  if (w.errors.ErrFlags & kErrFlagDisplayCleared)
    w.errors.ErrFlags &= static_cast<uint8_t>(~(kErrFlagProtection | kErrFlagDisplayCleared));
}

void GestErroreRemote(Works& w) {
  SetupRecord& s = *w.setup;
  trace(">>> RESTART REMOTE: %i %i audio %x %x\n", w.remote.wsConnected.load(),
        static_cast<int>(w.errors.remoteRestartReq.load()), static_cast<char>(s.EnableWrite),
        static_cast<char>(s.EnableRead));
  // Nothing happens unless a client is connected and has asked for a restart. The request is
  // cleared before any service starts, so one request starts them once.
  if (w.remote.wsConnected != 1 || w.errors.remoteRestartReq == 0) return;
  trace(">>> RESTART REMOTE!\n");
  w.errors.remoteRestartReq = 0;
  // A service starts only when its enable byte is '0', and the byte is set to '1' first; a service
  // already enabled is left alone.
  if (s.EnableWrite == '0') {
    s.EnableWrite = '1';
    trace("start audio write\n");
    w.services.StartThreadAudioWrite(w);
  }
  if (s.EnableRead == '0') {
    s.EnableRead = '1';
    trace("start audio read\n");
    w.services.StartThreadAudioRead(w);
  }
  if (s.EnableCAT == '0') {
    s.EnableCAT = '1';
    w.services.StartThreadCAT(w);
  }
  if (s.EnableFFT == '0') {
    s.EnableFFT = '1';
    w.services.StartRixReadFFT(w);
  }
}

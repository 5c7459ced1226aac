/*
 * Drives the tuner from the keys and from the RIX transceiver's transmit state. GoTune either ends
 * a running search or calls StartAutotune. StartAutotune picks the search state from AutoTuneTipo
 * and TuneFine, queues a series of link commands and then begins the search. The manual keys step
 * TuneL, TuneC or the network mode under the tune-value lock and queue the tune value.
 * AutoTuneOnTransmit runs on each display pass with counters kept by the caller and walks the RIX
 * handshake through TuneRixFlags: it starts a tune on transmit, asks for a carrier, gives up after
 * a timeout, and clears the flags some passes after the tune ends.
 */
#include "tuner/tune_control.h"

#include "core/command_ring.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "tuner/auto_tune.h"
#include "tuner/auto_tune_match.h"
#include "tuner/tune_lock.h"
#include "tuner/tune_value.h"

namespace {

// Passes without the carrier before a panel tune gives up, and passes after
// the end of a tune before the handshake is cleared.
constexpr int32_t kCarrierWaitPasses = 30;
constexpr int32_t kEndedClearPasses = 10;

bool isRix(const Works& w) { return w.op.ModeWorkIdx == kInterfaceRix; }

// An atomic OR, so bits set at the same time by another thread are kept.
void setRixFlags(Works& w, uint8_t bits) { w.tuner.TuneRixFlags.fetch_or(bits); }
void clearRixFlags(Works& w, uint8_t bits) {
  // ~bits is computed as an int; the cast keeps only the flag byte. For example, bits 0x40 gives
  // 0xBF, which clears just that bit.
  w.tuner.TuneRixFlags.fetch_and(static_cast<uint8_t>(~bits));
}

}  // namespace

void GoTune(Works& w) {
  if (w.tuner.TUNEenabled < 0) return;  // no tuner installed
  // A TUNE press while a search runs only ends it; it never starts a new one in the same press.
  if (w.tuner.AutoTuneRun != 0) {
    trace("esc tune TUNEMENU\n");
    EscAutoTune(w, 0);
    return;
  }
  trace("c-START TUNE (%x)!!\n", w.tuner.TuneRixFlags.load());
  // While kRixTuneEnded stands, the key raises only the not-enabled message. It starts again once
  // AutoTuneOnTransmit clears the flag.
  if ((w.tuner.AutoTuneMode & 1) && !(w.tuner.TuneRixFlags & kRixTuneEnded)) {
    StartAutotune(w);
    trace("b-START TUNE %i!!\n", w.tuner.TuneState.load());
    // Clearing CarrierSent and setting Requested makes AutoTuneOnTransmit ask the transceiver for
    // a fresh carrier on its next receive pass.
    if (isRix(w)) {
      clearRixFlags(w, kRixTuneCarrierSent);
      setRixFlags(w, kRixTuneRequested);
      trace("a-START TUNE!!\n");
    }
  } else {
    trace("NO TUNE!!\n");
    w.ui.MessageFlags.fetch_or(kMsgTuneNotEnabled);
  }
}

void StartAutotune(Works& w) {
  trace("START AUTOTUNE!!!!!!!!!!!!!!!!!!!!!!!!!!\n ");
  // A search that runs, or is still being ended, keeps its state.
  if (w.tuner.AutoTuneRun != 0) return;
  // Setting Ended here blocks further GoTune starts until AutoTuneOnTransmit clears the handshake.
  if (isTunerBypassed(w.op)) {
    setRixFlags(w, kRixTuneEnded);
    return;
  }
  // AutoTuneTipo '1' chooses the match search; any other value the grid
  // search and the fine search.
  const bool match = w.setup->AutoTuneTipo == kAutoTuneTipoMatch;
  // The state is chosen from two inputs. For example, TuneFine 0 with AutoTuneTipo '1' gives
  // kTuneStateMatch, and TuneFine nonzero with another tipo gives kTuneStateFine.
  if (w.tuner.TuneFine == 0) {
    trace("TUNE COMPLETE------------ TIPO: %c !!!!!!!!!!!!!!!!!!!!!!!!!!\n ",
          static_cast<char>(w.setup->AutoTuneTipo));
    w.tuner.TuneState = match ? kTuneStateMatch : kTuneStateComplete;
  } else {
    trace("TUNE FINE------------!!!!!!!!!!!!!!!!!!!!!!!!!!\n ");
    w.tuner.TuneState = match ? kTuneStateMatchFine : kTuneStateFine;
  }
  IncPNTIn_CMDLinear(kLinkProtOn, w);
  // The antenna input is reset to 0 before its command is queued, so that command carries input 0.
  if (w.meas.stFlags1 & kSt1CoaxRxTx) {
    w.op.AntennaIn = 0;
    IncPNTIn_CMDLinear(kLinkInputAntenna, w);
  }
  IncPNTIn_CMDLinear(kLinkAttenuatorTune, w);
  // The value is stored before kLinkThresholds is queued, so that command carries it.
  w.thresh.TuneThreshold[0] = 4095;
  IncPNTIn_CMDLinear(kLinkThresholds, w);
  w.op.TuneBypass = 0;
  IncPNTIn_CMDLinear(kLinkClearProt, w);
  IncPNTIn_CMDLinear(kLinkProtOff, w);
  // The burst goes out before the next status poll.
  w.link.cmdPending = 1;
  // If BeginAutoTune refuses, the commands queued above stay queued and TuneState keeps its new
  // value.
  if (!BeginAutoTune(w)) return;
  trace("----------------------------------- START AUTO TUNE (%x) %i\n",
        w.tuner.TuneRixFlags.load(), w.tuner.AutoTuneRun.load());
}

void TuneInductorKey(Works& w, int direction) {
  TuneValLock lock(w);
  int32_t l = w.tuner.TuneL;
  // Any negative direction steps down; any other value, zero included, steps up. At 0 going down,
  // or at kTuneStepMax (511) going up, nothing changes and nothing is sent.
  if (direction < 0 ? l <= 0 : l >= static_cast<int32_t>(kTuneStepMax)) return;
  l += direction < 0 ? -1 : 1;
  w.tuner.TuneL = l;
  // Only the inductor bits of TuneVal are rewritten. The queued command then sends the whole word.
  SetI(w, static_cast<uint32_t>(l));
  IncPNTIn_CMDLinear(kLinkTuneVal, w);
}

void TuneCapacitorKey(Works& w, int direction) {
  TuneValLock lock(w);
  uint32_t c = w.tuner.TuneC;
  // c is unsigned, so the check for zero keeps it from wrapping to a huge value when stepping
  // down.
  if (direction < 0 ? c == 0 : c >= kTuneStepMax) return;
  c = direction < 0 ? c - 1 : c + 1;
  w.tuner.TuneC = c;
  SetC(w, c);
  IncPNTIn_CMDLinear(kLinkTuneVal, w);
}

void TuneModeKey(Works& w) {
  // Checked before the lock is taken, so the key never waits on the lock during a search.
  if (w.tuner.AutoTuneRun != 0) return;
  TuneValLock lock(w);
  uint8_t mode = w.tuner.TuneMode;
  // Any other mode, 0 included, goes to CL.
  mode = mode == kTuneModeCL ? kTuneModeLC : mode == kTuneModeLC ? kTuneModeBypass : kTuneModeCL;
  SetMode(w, mode);
  IncPNTIn_CMDLinear(kLinkTuneVal, w);
}

void AutoTuneOnTransmit(Works& w, AutoTuneTxCounters& n) {
  if (!(w.tuner.AutoTuneMode & 1) || !isRix(w)) return;
  const uint8_t flags = w.tuner.TuneRixFlags;
  const bool transmit = w.trx.rixTransmit == 1;
  // A tune starts only when the transceiver transmits and no tune has been started or requested
  // yet. It also waits until TxTestFlags and TxTestDelay are both zero, and TxTestDelay drops by
  // one on each pass until then.
  if (transmit && !(flags & (kRixTuneAutoStarted | kRixTuneRequested))) {
    if (w.trx.TxTestFlags == 0 && w.trx.TxTestDelay == 0) {
      StartAutotune(w);
      setRixFlags(w, kRixTuneAutoStarted);
      n = {};
    } else if (w.trx.TxTestDelay > 0) {
      w.trx.TxTestDelay.fetch_sub(1);
    }
  } else if (flags & kRixTuneEnded) {
    if (n.count - n.mark > kEndedClearPasses) {
      clearRixFlags(w, kRixTuneAutoStarted | kRixTuneRequested | kRixTuneEnded);
      // The counters are reset only when receiving; during a transmission they keep their values.
      if (!transmit) n = {};
    } else {
      if (n.mark == 0) n.mark = n.count;
      ++n.count;
    }
  } else if ((flags & kRixTuneRequested) && !transmit) {
    if (!(flags & kRixTuneCarrierSent)) {
      if (CmdRingCount(w) == 0) {
        setRixFlags(w, kRixTuneAskCarrier);
        n = {};
      }
    } else if (n.count <= kCarrierWaitPasses) {
      ++n.count;
    } else {
      EscAutoTune(w, 0);
      AddErrore(w, kErrTuneRixAbort);
      clearRixFlags(w, kRixTuneRequested | kRixTuneCarrierSent);
    }
  } else if ((flags & kRixTuneRequested) && transmit && !(flags & kRixTuneCarrierSent)) {
    // While a requested tune waits for its carrier during a transmission, the counters are held at
    // zero.
    n = {};
  }
}

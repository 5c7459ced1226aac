// The measurement steps of the tune search and the operations on its
// records: history, best point, coarse and refined tables.
#include "tuner/auto_tune_steps.h"

#include <string>

#include "core/works.h"
#include "platform/platform.h"
#include "tuner/auto_tune.h"
#include "tuner/tune_control.h"
#include "tuner/tune_lock.h"
#include "tuner/tune_value.h"

namespace {

// Below this an SWR reading is no measurement at all.
constexpr float kSwrFloor = 0.01f;
// Without a target of its own, the refinement stops at this SWR.
constexpr float kSwrGoodEnough = 1.1f;
// Drive counts as present above this raw input reading.
constexpr uint16_t kDriveRawMin = 75;
// WaitTune1 resets cnttune, and WaitTune2 fails the search once cnttune goes above this count.
constexpr int32_t kDriveWaitSteps = 30;

const TuneRecord kCleared{};

// Pairs the last reply's SWR and forward power with the tune values held now.
TuneRecord presentRecord(Works& w) {
  return TuneRecord{w.meas.SWR, w.meas.PwrFwd, w.tuner.TuneL, w.tuner.TuneC, w.tuner.TuneVal};
}

// " B " for the CL bit, then " A " for the LC bit; a word carrying both
// shows both.
std::string arrangementTag(uint32_t v) {
  std::string tag;
  if (v & kTuneClBit) tag += " B ";
  if (v & kTuneLcBit) tag += " A ";
  return tag;
}

std::string recordText(const TuneRecord& r) {
  return strprintf("SWR %05.2f FRW %05.2f L%4d C%4d T %08x ", r.SWR, r.Fwd, r.L, r.C, r.TuneVal);
}

enum class Variant { Grid, Candidate, Fine };

// For the grid, only a reading strictly below SWRescAutoTune ends the search, so a target of 0
// never ends it early. The other variants fall back to 1.1 when the target is 1 or less. For
// example, with target 0 a reading of 1.05 ends them, but 1.2 does not.
bool targetReached(Works& w, Variant v) {
  const float swr = w.tuner.tuneParam.SWR;
  const float target = w.tuner.SWRescAutoTune;
  if (v == Variant::Grid) {
    if (!(swr < target && swr > kSwrFloor)) return false;
    trace("ESC AUTO TUNE TARGET FOUND! %05.2f ( %01.4f) FOUND -> %05.2f!\n", swr, target,
          w.tuner.miglioretuneParam.SWR);
    return true;
  }
  if (target > 1.0f) {
    if (!(swr < target && swr > kSwrFloor)) return false;
    trace("x-ESC AUTO TUNE TARGET FOUND! %05.2f ( %01.4f) FOUND!\n", swr, target);
    return true;
  }
  if (!(swr > kSwrFloor && swr <= kSwrGoodEnough)) return false;
  trace("y-ESC AUTO TUNE TARGET FOUND! %05.2f ( %01.4f) FOUND!\n", swr, target);
  return true;
}

int measureStep(Works& w, Variant v) {
  const bool protection = (w.meas.stFlags2 & kSt2Alarm) != 0;
  if (protection) {
    // The step counts as a total mismatch; the board is re-armed first.
    w.meas.SWR = 100.0f;
    w.tuner.AutoTuneRun = 2;
  }
  // Every variant below reads tuneParam, so it must be filled first.
  const TuneRecord& p = w.tuner.tuneParam = presentRecord(w);
  std::string line = strprintf("%d-%d) Err %s", w.tuner.cnttune, w.tuner.TuneState.load(),
                               protection ? "1 " : "0 ");
  line +=
      strprintf("SWR %05.2f FWD %05.2f L %04d C %04d T %08x ", p.SWR, p.Fwd, p.L, p.C, p.TuneVal);
  line += arrangementTag(p.TuneVal);
  // This is the count that TuneTask checks against SWRTimeoutCICLI.
  ++w.tuner.cnttune;
  switch (v) {
    case Variant::Grid:
      CtrlNuovoTune(w);
      TuneTableSearchL(w);
      line +=
          strprintf(" SWResc  %05.2f SWR[1] %05.2f SWR[0] %05.2f\n", w.tuner.SWRescAutoTune.load(),
                    w.tuner.vTuneParam[1].SWR, w.tuner.vTuneParam[0].SWR);
      trace("%s", line.c_str());
      break;
    // Refinement keeps no history and no tables; it only tracks the best point.
    case Variant::Candidate:
      trace("%s\n", line.c_str());
      if (p.SWR > 0.0f && p.SWR < w.tuner.miglioretuneParam.SWR) {
        w.tuner.miglioretuneParam = p;
        trace("MIGLIORE:SWR %05.2f L %04d C %04d\n", p.SWR, p.L, p.C);
      }
      break;
    case Variant::Fine:
      trace("%s\n", line.c_str());
      CtrlNuovoTune(w);
      break;
  }
  int ended = 0;
  // On success, TuneEnd applies the best point before EscAutoTune stores it. The result 1 tells
  // the caller not to choose a next tune.
  if (targetReached(w, v)) {
    TuneEnd(w);
    EscAutoTune(w, 1);
    ended = 1;
  }
  VerifyStopAutotune(w);
  return ended;
}

}  // namespace

int TuneStep(Works& w) { return measureStep(w, Variant::Grid); }
int TuneStepComplete(Works& w) { return measureStep(w, Variant::Candidate); }
int TuneStepCompleteFine(Works& w) { return measureStep(w, Variant::Fine); }

// The full clear done at each search start, including both tables. starttuneParam is left as it
// was.
void Clr_vTuneParam(Works& w) {
  w.tuner.TuneSWR = 0.0f;
  w.tuner.tuneParam = kCleared;
  w.tuner.miglioretuneParam = kCleared;
  for (TuneRecord& r : w.tuner.vTuneParam) r = kCleared;
  for (auto& table : w.tuner.TUNEtableL)
    for (TuneRecord& r : table) r = kCleared;
}

// Keeps the tables. The present reading becomes the current, best and starting record, which
// fineSweepC and the L phases return to.
void Clr_vTuneParam_fast(Works& w) {
  for (TuneRecord& r : w.tuner.vTuneParam) r = kCleared;
  w.tuner.tuneParam = presentRecord(w);
  w.tuner.miglioretuneParam = w.tuner.tuneParam;
  w.tuner.starttuneParam = w.tuner.tuneParam;
  trace("START : SWRstart %05.2f \n", w.tuner.tuneParam.SWR);
}

void TuneEnd(Works& w) {
  const TuneRecord best = w.tuner.miglioretuneParam;
  // Nothing measured yet (the cleared record): the present tune stays.
  if (!(best.SWR > 0.0f && best.SWR <= 100.0f)) return;
  w.tuner.tuneParam = best;
  w.meas.SWR = best.SWR;
  w.meas.PwrFwd = best.Fwd;
  {
    TuneValLock lock(w);
    w.tuner.TuneL = best.L;
    w.tuner.TuneC = best.C;
    w.tuner.TuneVal = best.TuneVal;
    uint8_t mode = DecodeModoFromTuneval(best.TuneVal);
    // A word that carries no arrangement leaves TuneMode as it was.
    if (mode != kTuneModeNone) w.tuner.TuneMode = mode;
  }
  w.tuner.TuneSWR = best.SWR;
  trace("miglioretuneParam %d-%d) %s%s (==>SWR %05.2f) TuneEnd\n", w.tuner.cnttune,
        w.tuner.TuneState.load(), recordText(best).c_str(), arrangementTag(best.TuneVal).c_str(),
        w.meas.SWR.load());
}

void CtrlNuovoTune(Works& w) {
  const TuneRecord& p = w.tuner.tuneParam;
  if (p.SWR > 0.0f && p.SWR < w.tuner.miglioretuneParam.SWR) {
    w.tuner.miglioretuneParam = p;
    trace("Migliore: SWR %05.2f (L%i C%i) \n", p.SWR, p.L, p.C);
  }
  // This shifts the history so that [0] is the newest reading; fineSweepC compares [0] with [1].
  for (int i = kTuneHistory - 1; i > 0; --i) w.tuner.vTuneParam[i] = w.tuner.vTuneParam[i - 1];
  w.tuner.vTuneParam[0] = p;
}

// The slot is the lowest set L bit, and L 0 gives slot 0; the CL arrangement adds 9. For example,
// L=32 gives slot 5 in A and slot 14 in B. L=48 gives slot 4, because only the lowest bit counts.
void TuneTableSearchL(Works& w) {
  const TuneRecord& p = w.tuner.tuneParam;
  int slot = 0;
  if (p.L != 0) {
    while (slot < 9 && !(p.L & (1 << slot))) ++slot;
    if (slot >= 9) return;  // no inductor bit the board knows
  }
  if (p.TuneVal & kTuneClBit) slot += 9;
  TuneRecord& row = w.tuner.TUNEtableL[kTuneTableCoarse][slot];
  // A row is replaced only by a strictly lower, positive SWR.
  if (p.SWR > 0.0f && p.SWR < row.SWR) {
    row = p;
    trace("\n Insert TuneTable Course %i: SWR %05.2f (L%i C%i)", slot, p.SWR, p.L, p.C);
  }
}

// A bubble sort with ascending SWR. Only a strictly greater SWR swaps, so rows with equal SWR keep
// their order.
void SortTuneTab(Works& w) {
  TuneRecord* t = w.tuner.TUNEtableL[kTuneTableCoarse];
  for (int pass = 0; pass < kTuneTableRows - 1; ++pass)
    for (int i = 0; i + 1 < kTuneTableRows - pass; ++i)
      if (t[i].SWR > t[i + 1].SWR) std::swap(t[i], t[i + 1]);
}

void SortTuneTab2(Works& w) {
  TuneRecord* coarse = w.tuner.TUNEtableL[kTuneTableCoarse];
  TuneRecord* refined = w.tuner.TUNEtableL[kTuneTableRefined];
  for (int pass = 0; pass < kTuneTableRows - 1; ++pass)
    for (int i = 0; i + 1 < kTuneTableRows - pass; ++i)
      if (refined[i].SWR > refined[i + 1].SWR) {
        std::swap(refined[i], refined[i + 1]);
        std::swap(coarse[i], coarse[i + 1]);
      }
}

void StampaTuneTabL(Works& w) {
  std::string text = " ---------------------- \n";
  for (int i = 0; i < kTuneTableRows; ++i) {
    const TuneRecord& c = w.tuner.TUNEtableL[kTuneTableCoarse][i];
    const TuneRecord& f = w.tuner.TUNEtableL[kTuneTableRefined][i];
    text += strprintf("TUNEtab C %02i) %s   ->Fine: %s\n", i, recordText(c).c_str(),
                      recordText(f).c_str());
  }
  text += " ---------------------- \n";
  trace("%s", text.c_str());
}

void StartSearchRecords(Works& w, const char* note, int32_t next) {
  w.tuner.TuneCnt = 0;
  Clr_vTuneParam(w);
  trace("%s", note);
  w.tuner.TuneState = next;
}

// TuneCnt 3 is the number of drive readings WaitTune2 needs, and cnttune restarts to count the
// wait.
void WaitTune1(Works& w) {
  // A RIX transceiver is asked for a carrier; wait until it transmits.
  if (w.op.ModeWorkIdx == kInterfaceRix && w.trx.rixTransmit != 1) return;
  sleepMs(3);
  w.tuner.TuneCnt = 3;
  w.tuner.cnttune = 0;
  w.tuner.TuneState = w.tuner.TuneState + 1;
}

void WaitTune2(Works& w) {
  sleepMs(10);
  // Only replies above 75 count, and they need not be consecutive. From 3, the count goes 2, 1, 0,
  // and the step advances on the third such reply.
  if (w.meas.rawPwrIn > kDriveRawMin && --w.tuner.TuneCnt <= 0)
    w.tuner.TuneState = w.tuner.TuneState + 1;
  ++w.tuner.cnttune;
  // Also on the reply that completes the readings: drive that took more
  // than 30 replies to come is no drive to tune with.
  if (w.tuner.cnttune > kDriveWaitSteps) {
    trace("ERRORE TUNE PWR IN!!!\n ");
    // State 211 runs EscAutoTune(1). With TunePwrErr at 1, the error it adds when the best is not
    // good is the low-power one.
    w.tuner.TuneState = kTuneStateFineEnd;
    w.tuner.TunePwrErr = 1;
  }
  trace("wait tune... %i (%i)\n ", w.tuner.TuneCnt, w.tuner.cnttune);
  w.ui.MessageFlags.fetch_or(kMsgTuneWaitDrive);
}

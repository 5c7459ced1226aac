// The states of the tune search, its step limit and its end.
#include "tuner/auto_tune.h"

#include <algorithm>

#include "core/command_ring.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "protection/protection.h"
#include "tuner/auto_tune_match.h"
#include "tuner/tune_control.h"
#include "tuner/tune_lock.h"
#include "tuner/tune_memory.h"
#include "tuner/tune_value.h"

namespace {

using SearchLock = std::lock_guard<std::recursive_mutex>;

// Complete search: grid scan in LC (A) then CL (B), refinement of the best
// grid points, then the fine search.
enum : int32_t {
  // The number steps advance by one: StartSearchRecords moves 400 to 401 and WaitTune1 and
  // WaitTune2 each add one, so 401, 402 and 403 must stay consecutive. refine() also moves to
  // state + 1, so kRefineCUp through kRefineNext must keep their order. TuneTask sends every state
  // from 400 that is outside 600..619 here.
  kWaitDrive = 401,
  kWaitDriveReadings = 402,
  kGridStartA = 403,
  kGridFirstA = 404,
  kGridScanA = 405,
  kGridStartB = 406,
  kGridFirstB = 407,
  kGridScanB = 408,
  kGridSettle = 409,
  kGridSort = 410,
  kRefineStart = 450,
  kRefineCUp = 451,
  kRefineCDown = 452,
  kRefineLUp = 453,
  kRefineLDown = 454,
  kRefineNext = 455,
  kRefineMeasure = 456,
  kRefineDone = 457,
};

// Fine search.
enum : int32_t {
  // WaitTune1 and WaitTune2 add one each, so 201 and 202 lead to kFineStart at 203. kFineSettle
  // sits just below kTuneStateFineEnd (211).
  kFineWaitDrive = 201,
  kFineWaitDriveReadings = 202,
  kFineStart = 203,
  kFineCUp = 204,
  kFineCDown = 205,
  kFineLDown = 206,
  kFineLUp = 207,
  kFineCUp2 = 208,
  kFineCDown2 = 209,
  kFineSettle = 210,
};

// Each grid row doubles L from 4 to 256: 4, 8, 16, 32, 64, 128, 256, which is seven points. C
// takes 1, 2, 4, …, 256 and then min(512, 511) = 511, which is ten rows. That makes 70 points per
// arrangement, plus the (0,0) point that startArrangement sends.
constexpr int32_t kGridFirstL = 4;
constexpr int32_t kGridLastL = 256;
// At most coarse rows 0, 1 and 2 are refined. refineNext stops earlier at a row whose SWR is 10 or
// more.
constexpr int kRefineRows = 3;
constexpr float kRefineMaxSwr = 10.0f;
constexpr int32_t kRefineCSteps = 3;
constexpr int32_t kRefineLSteps = 20;
constexpr int32_t kFineCSteps = 32;
constexpr int32_t kFineLSteps = 5;
constexpr int32_t kFineSettlePasses = 5;
constexpr int32_t kStepMax = static_cast<int32_t>(kTuneStepMax);

// The tune changes of the search go out as the next command; they are made
// under the tune-value lock like any other change that is sent.
void setCL(Works& w, int32_t c, int32_t l) {
  TuneValLock lock(w);
  w.tuner.TuneC = static_cast<uint32_t>(c);
  w.tuner.TuneL = l;
  SetC(w, static_cast<uint32_t>(c));
  SetI(w, static_cast<uint32_t>(l));
}

// Copies the word TuneVal whole, so the arrangement bits carried in it come back along with L and
// C. Unlike setCL, it does not call SetC or SetI.
void setTuneFrom(Works& w, const TuneRecord& r) {
  TuneValLock lock(w);
  w.tuner.TuneL = r.L;
  w.tuner.TuneC = r.C;
  w.tuner.TuneVal = r.TuneVal;
}

// cnttune restarts here, so the step limit in TuneTask counts from the start of each arrangement.
// (0,0) is the first point; it is measured by the kGridFirst step.
void startArrangement(Works& w, uint8_t mode, const char* note) {
  w.tuner.cnttune = 0;
  {
    TuneValLock lock(w);
    SetMode(w, mode);
  }
  trace("%s", note);
  setCL(w, 0, 0);
}

int32_t presentC(Works& w) { return static_cast<int32_t>(w.tuner.TuneC.load()); }

// One grid step after its measurement: L runs fastest, C doubles (the last
// row at 511).
void gridNext(Works& w, bool lastArrangement) {
  // With c=1, l=256 the next row starts at c=2, l=4. With c=256, l=256 the last row starts at
  // c=511. With c=511, l=256 the arrangement is finished.
  int32_t c = presentC(w), l = w.tuner.TuneL;
  if (l < kGridLastL) {
    setCL(w, c, l * 2);
  } else if (c == kStepMax) {
    // After arrangement A no tune is sent; the next reply starts B. After B, TuneEnd applies the
    // best grid point, and the sorting waits for kGridSettle.
    if (!lastArrangement) {
      w.tuner.TuneState = kGridStartB;
    } else {
      w.tuner.TuneState = kGridSettle;
      w.tuner.TuneCnt = 0;
      TuneEnd(w);
    }
  } else {
    setCL(w, std::min(c * 2, kStepMax), kGridFirstL);
  }
}

// A step of c or l by `delta` when it stays in 0..511; false otherwise.
bool stepC(Works& w, int delta) {
  // A refused step leaves the tune as it was. Callers then zero their counter, so that direction
  // ends on this call.
  int32_t c = presentC(w) + delta;
  if (c < 0 || c > kStepMax) return false;
  setCL(w, c, w.tuner.TuneL);
  return true;
}

bool stepL(Works& w, int delta) {
  int32_t l = w.tuner.TuneL + delta;
  if (l < 0 || l > kStepMax) return false;
  setCL(w, presentC(w), l);
  return true;
}

// Refinement of a candidate: C up, C down, L up, L down, each from the best
// point so far.
void refine(Works& w, int32_t state) {
  // A nonzero result means the target SWR was reached and EscAutoTune has already ended the
  // search, so no step is taken.
  if (TuneStepComplete(w)) return;
  const bool onC = state == kRefineCUp || state == kRefineCDown;
  const int delta = (state == kRefineCUp || state == kRefineLUp) ? 1 : -1;
  // A reference to TuneCntC or TuneCntL. With TuneCntC at 3, the C-up direction runs four calls:
  // the count goes 2, 1, 0, and then -1 ends it.
  int32_t& count = onC ? w.tuner.TuneCntC : w.tuner.TuneCntL;
  if (!(onC ? stepC(w, delta) : stepL(w, delta))) count = 0;
  if (--count >= 0) return;
  // Each direction after C up starts again from the best point so far. C down also loads the
  // counters for the L directions. L down files the candidate's best into refined row TuneCnt; the
  // bounds check keeps TuneCnt inside the table.
  switch (state) {
    case kRefineCUp:
      w.tuner.TuneCntC = kRefineCSteps;
      setTuneFrom(w, w.tuner.miglioretuneParam);
      break;
    case kRefineCDown:
      setTuneFrom(w, w.tuner.miglioretuneParam);
      w.tuner.TuneCntC = kRefineCSteps;
      w.tuner.TuneCntL = kRefineLSteps;
      break;
    case kRefineLUp:
      w.tuner.TuneCntL = kRefineLSteps;
      setTuneFrom(w, w.tuner.miglioretuneParam);
      break;
    case kRefineLDown:
      if (w.tuner.TuneCnt >= 0 && w.tuner.TuneCnt < kTuneTableRows)
        w.tuner.TUNEtableL[kTuneTableRefined][w.tuner.TuneCnt] = w.tuner.miglioretuneParam;
      break;
  }
  w.tuner.TuneState = state + 1;
}

void refineNext(Works& w) {
  // The coarse table is sorted by SWR, so once a row reaches 10 the rows after it are no better.
  // SortTuneTab2 moves the coarse rows along with the refined rows, so row i of both tables stays
  // the same candidate.
  ++w.tuner.TuneCnt;
  if (w.tuner.TuneCnt >= kRefineRows ||
      w.tuner.TUNEtableL[kTuneTableCoarse][w.tuner.TuneCnt].SWR >= kRefineMaxSwr) {
    SortTuneTab2(w);
    w.tuner.miglioretuneParam = w.tuner.TUNEtableL[kTuneTableRefined][0];
    TuneEnd(w);
    const TuneRecord& b = w.tuner.miglioretuneParam;
    trace("------------ END TUNE FINE %i) L%4d C%4d T %08x:\n ", w.tuner.TuneCnt, b.L, b.C,
          b.TuneVal);
    w.tuner.TuneCnt = 0;
    w.tuner.TuneState = kRefineDone;
  } else {
    // TuneEnd applies this coarse row as the tune. kRefineMeasure then spends one reply so that
    // kRefineStart reads this candidate's own SWR.
    w.tuner.miglioretuneParam = w.tuner.TUNEtableL[kTuneTableCoarse][w.tuner.TuneCnt];
    TuneEnd(w);
    const TuneRecord& b = w.tuner.miglioretuneParam;
    trace("------------ NEXT TUNE FINE %i L%4d C%4d T %08x:\n ", w.tuner.TuneCnt, b.L, b.C,
          b.TuneVal);
    w.tuner.TuneState = kRefineMeasure;
  }
}

// Fine search, capacitor sweep: until the SWR worsens, at most 32 steps.
void fineSweepC(Works& w, int delta, int32_t next) {
  // vTuneParam[0] is the latest reading and [1] the one before. Readings are compared in
  // hundredths, so 1.234 against 1.239 counts as equal and the sweep goes on. The sweep ends when
  // the latest reading is worse, on a refused step, or when the counter runs out. C then returns
  // to the starting C, keeping the present L.
  if (TuneStepCompleteFine(w)) return;
  auto hundredths = [](float swr) { return static_cast<int32_t>(swr * 100.0f); };
  if (hundredths(w.tuner.vTuneParam[1].SWR) < hundredths(w.tuner.vTuneParam[0].SWR)) {
    w.tuner.TuneCntC = 0;
  } else if (!stepC(w, delta)) {
    w.tuner.TuneCntC = 0;
  }
  if (--w.tuner.TuneCntC >= 0) return;
  w.tuner.TuneCntC = kFineCSteps;
  setCL(w, static_cast<int32_t>(w.tuner.starttuneParam.C), w.tuner.TuneL);
  w.tuner.TuneState = next;
}

// From TuneCntL 5, five lower L values each get a C-up and C-down sweep. On the sixth call, or
// when L would go below 0, the tune returns to the starting C and L and the L-up phase begins.
void fineStepLDown(Works& w) {
  if (TuneStepCompleteFine(w)) return;
  if (!stepL(w, -1)) w.tuner.TuneCntL = 0;
  if (--w.tuner.TuneCntL < 0) {
    w.tuner.TuneCntL = kFineLSteps;
    setCL(w, static_cast<int32_t>(w.tuner.starttuneParam.C), w.tuner.starttuneParam.L);
    w.tuner.TuneState = kFineLUp;
  } else {
    trace("--- start new C:\n");
    w.tuner.TuneCntC = kFineCSteps;
    w.tuner.TuneState = kFineCUp;
  }
}

// This mirrors the L-down phase: five higher L values each get a C sweep, starting from the
// starting C. When the counter runs out, TuneEnd applies the best point and the search settles.
void fineStepLUp(Works& w) {
  if (TuneStepCompleteFine(w)) return;
  if (!stepL(w, 1)) w.tuner.TuneCntL = 0;
  if (--w.tuner.TuneCntL < 0) {
    w.tuner.TuneCntL = kFineLSteps;
    TuneEnd(w);
    w.tuner.TuneState = kFineSettle;
  } else {
    trace("--- start new C:\n");
    setCL(w, static_cast<int32_t>(w.tuner.starttuneParam.C), w.tuner.TuneL);
    w.tuner.TuneCntC = kFineCSteps;
    w.tuner.TuneState = kFineCUp2;
  }
}

// A missing drive makes WaitTune2 jump to kTuneStateFineEnd (211). That state is below 400, so
// TuneTask hands it to fineSearchState, which ends the search.
void completeSearchState(Works& w, int32_t state) {
  switch (state) {
    case kTuneStateComplete:
      StartSearchRecords(w, "--------------------  start auto tune bit combination\n", kWaitDrive);
      break;
    case kWaitDrive:
      WaitTune1(w);
      break;
    case kWaitDriveReadings:
      WaitTune2(w);
      break;
    case kGridStartA:
      // Clears the wait-for-drive message that WaitTune2 sets on every reply it waits.
      w.ui.MessageFlags.fetch_and(~kMsgTuneWaitDrive);
      startArrangement(w, kTuneModeLC, "----> A\n");
      w.tuner.TuneState = kGridFirstA;
      break;
    case kGridStartB:
      startArrangement(w, kTuneModeCL, "----> B\n");
      w.tuner.TuneState = kGridFirstB;
      break;
    case kGridFirstA:
    case kGridFirstB:
      // A nonzero result means the target was reached and the search has already ended, so no next
      // point is chosen.
      if (TuneStep(w)) break;
      setCL(w, 1, kGridFirstL);
      w.tuner.TuneState = state + 1;
      break;
    case kGridScanA:
    case kGridScanB:
      if (TuneStep(w)) break;
      gridNext(w, state == kGridScanB);
      break;
    case kGridSettle:
      sleepMs(100);
      w.tuner.TuneState = kGridSort;
      break;
    // SortTuneTab orders the coarse rows by SWR; they are printed before and after. TuneCnt 0
    // makes the best row the first candidate.
    case kGridSort:
      StampaTuneTabL(w);
      SortTuneTab(w);
      StampaTuneTabL(w);
      w.tuner.TuneCnt = 0;
      trace("------------ end tune bit type------------ START FINE:\n ");
      w.tuner.TuneState = kRefineStart;
      break;
    // Clr_vTuneParam_fast takes the present reading as both the start and the best. The counters
    // allow three C steps and twenty L steps per direction.
    case kRefineStart:
      w.tuner.TuneState = kRefineCUp;
      Clr_vTuneParam_fast(w);
      w.tuner.TuneCntC = kRefineCSteps;
      w.tuner.TuneCntL = kRefineLSteps;
      break;
    case kRefineCUp:
    case kRefineCDown:
    case kRefineLUp:
    case kRefineLDown:
      refine(w, state);
      break;
    case kRefineNext:
      refineNext(w);
      break;
    case kRefineMeasure:
      w.tuner.TuneState = kRefineStart;
      break;
    // kTuneStateFine (200) continues with the fine search around the tune applied last, including
    // its own drive wait.
    case kRefineDone:
      StampaTuneTabL(w);
      trace("------------ START TUNE FINE 2 \n ");
      w.tuner.TuneState = kTuneStateFine;
      break;
  }
}

void fineSearchState(Works& w, int32_t state) {
  switch (state) {
    // Unlike the complete search, only the history is cleared. The present reading becomes the
    // start and the best; the grid tables stay as they are.
    case kTuneStateFine:
      w.tuner.TuneState = kFineWaitDrive;
      Clr_vTuneParam_fast(w);
      w.tuner.TuneCntC = 5;
      w.tuner.TuneCntL = 5;
      break;
    case kFineWaitDrive:
      WaitTune1(w);
      break;
    case kFineWaitDriveReadings:
      WaitTune2(w);
      break;
    case kFineStart:
      w.ui.MessageFlags.fetch_and(~kMsgTuneWaitDrive);
      Clr_vTuneParam_fast(w);
      w.tuner.TuneCntC = kFineCSteps;
      w.tuner.TuneCntL = kFineLSteps;
      w.tuner.TuneState = kFineCUp;
      break;
    case kFineCUp:
      fineSweepC(w, 1, kFineCDown);
      break;
    case kFineCDown:
      fineSweepC(w, -1, kFineLDown);
      break;
    case kFineLDown:
      fineStepLDown(w);
      break;
    case kFineLUp:
      fineStepLUp(w);
      break;
    case kFineCUp2:
      fineSweepC(w, 1, kFineCDown2);
      break;
    case kFineCDown2:
      fineSweepC(w, -1, kFineLUp);
      break;
    // The drive wait leaves TuneCnt at 0, and the fine states do not touch it. The search
    // therefore ends after six replies with a 100 ms pause on each.
    case kFineSettle:
      ++w.tuner.TuneCnt;
      sleepMs(100);
      if (w.tuner.TuneCnt > kFineSettlePasses) w.tuner.TuneState = kTuneStateFineEnd;
      break;
    case kTuneStateFineEnd:
      EscAutoTune(w, 1);
      break;
  }
}

}  // namespace

// Holds the same mutex as TuneTask and EscAutoTune. EscAutoTune clears AutoTuneRun last, so a
// search marked here while tuneEnding is set would be cleared again; that is why it is refused.
bool BeginAutoTune(Works& w) {
  SearchLock lock(w.tuner.tuneSearchMutex);
  if (w.tuner.tuneEnding) return false;
  w.tuner.cnttune = 0;
  w.tuner.AutoTuneRun = 1;
  return true;
}

// The mutex is recursive because a step can call EscAutoTune on this same thread, and EscAutoTune
// takes the mutex again.
void TuneTask(Works& w) {
  SearchLock lock(w.tuner.tuneSearchMutex);
  if (w.tuner.tuneEnding || w.tuner.AutoTuneRun == 0) return;
  if (w.link.cmdPending != 0) return;  // the start-up burst is still going out
  // AutoTuneMaxCicli 7 is clamped to 4, a limit of 100 steps; -1 is clamped to 0, a limit of 600.
  // cnttune counts measurement steps and drive-wait replies.
  int32_t limitIdx = std::clamp<int32_t>(w.tuner.AutoTuneMaxCicli, 0, 4);
  if (w.tuner.cnttune > SWRTimeoutCICLI[limitIdx]) {
    trace("%d max cicli-> esco\n", w.tuner.cnttune);
    TuneEnd(w);
    EscAutoTune(w, 0);
    // With no target SWR (0), the error is a time-out; with a target, the error is that the target
    // was not reached.
    AddErrore(w, w.tuner.SWRescAutoTune == 0.0f ? kErrTuneTimeout : kErrTuneSwr);
    AttivaDisattivaProtezione(w, 1);
    return;
  }
  // The match range is checked first because its states (600..619) are also 400 or more.
  int32_t state = w.tuner.TuneState;
  if (IsMatchSearchState(state))
    MatchSearchState(w, state);
  else if (state >= kTuneStateComplete)
    completeSearchState(w, state);
  else
    fineSearchState(w, state);
}

void EscAutoTune(Works& w, int store) {
  {
    SearchLock lock(w.tuner.tuneSearchMutex);
    // With no search running the steps run all the same (the transceiver's
    // carrier time-out ends whatever is left); only an end already under
    // way on another thread is not repeated.
    if (w.tuner.tuneEnding) return;
    // From here on no step runs, even while this thread pauses.
    w.tuner.tuneEnding = true;
    // tuneEnding is set above, so the best cannot change while it is judged.
    const float best = w.tuner.miglioretuneParam.SWR;
    // A best of 0 is no measurement at all: nothing worth storing either.
    if (!(best > 0.0f) || best > kTuneMaxGoodSwr) {
      AddErrore(w, w.tuner.TunePwrErr == 1 ? kErrTuneLowPwr : kErrTuneMaxSwr);
      trace("------- ERRORE MAX TUNE (%f)\n", static_cast<double>(w.meas.SWR.load()));
    } else if (store != 0) {
      InsertTuneToMem(w, w.op.NumBanco, w.op.antennaIdx);
    }
  }
  sleepMs(1000);
  IncPNTIn_CMDLinear(kLinkAttenuator, w);
  // The 1 s pause and the command run outside the lock. tuneEnding still holds off TuneTask and
  // BeginAutoTune during them.
  SearchLock lock(w.tuner.tuneSearchMutex);
  w.tuner.cnttune = 0;
  if (w.tuner.AutoTuneMode & 1) w.tuner.TuneRixFlags.fetch_or(kRixTuneAskRx);
  // The normal thresholds go out again on the next threshold update.
  w.thresh.TSrow = kTSrowNone;
  trace("------- Esc AutoTune (0x%x)\n", w.tuner.TuneRixFlags.load());
  w.ui.MessageFlags.fetch_and(~kMsgTuneWaitDrive);
  w.tuner.TunePwrErr = 0;
  w.tuner.tuneEnding = false;
  // Last: whoever sees the search ended sees it wholly ended.
  w.tuner.AutoTuneRun = 0;
}

// Only for the RIX interface, and only once the transceiver has stopped transmitting. It runs
// after every measurement step, so a RIX search ends, without storing, at the first step after the
// carrier drops.
void VerifyStopAutotune(Works& w) {
  if (w.trx.rixTransmit != 0 || w.op.ModeWorkIdx != kInterfaceRix) return;
  trace("esc tune TUNEMENU Da RIX\n");
  EscAutoTune(w, 0);
  w.tuner.TuneRixFlags.fetch_or(kRixTuneEnded);
}

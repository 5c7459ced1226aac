// The match search on the amplifier link thread, one step per status reply.
#include "tuner/auto_tune_match.h"

#include <memory>
#include <optional>
#include <vector>

#include "core/works.h"
#include "platform/platform.h"
#include "tuner/auto_tune.h"
#include "tuner/auto_tune_steps.h"
#include "tuner/match_search.h"
#include "tuner/tune_lock.h"
#include "tuner/tune_memory.h"
#include "tuner/tune_value.h"

namespace {

enum : int32_t {
  kMatchWaitDrive = 601,
  kMatchWaitDriveReadings = 602,
  kMatchFirstProbe = 603,
  kMatchProbe = 604,
  kMatchStore = 605,
  kMatchLast = 619,
};

bool isArrangement(uint8_t mode) { return mode == kTuneModeCL || mode == kTuneModeLC; }

void sendProbe(Works& w, const MatchProbe& p) {
  TuneValLock lock(w);
  SetMode(w, p.mode);
  w.tuner.TuneC = static_cast<uint32_t>(p.c);
  w.tuner.TuneL = p.l;
  SetC(w, static_cast<uint32_t>(p.c));
  SetI(w, static_cast<uint32_t>(p.l));
}

// The next probe, or the best tune and the store once the planner is done.
void sendNext(Works& w) {
  std::optional<MatchProbe> p;
  if (w.tuner.matchPlan) p = w.tuner.matchPlan->next();
  if (p) {
    sendProbe(w, *p);
    w.tuner.TuneState = kMatchProbe;
    return;
  }
  trace("------------ END MATCH SEARCH: %d probes\n",
        w.tuner.matchPlan ? w.tuner.matchPlan->probes() : 0);
  TuneEnd(w);
  w.tuner.TuneState = kMatchStore;
}

// Where the search starts: the present tune, measured by the last reply,
// and the tune memory of this frequency or its nearest neighbour.
void firstProbe(Works& w) {
  w.ui.MessageFlags.fetch_and(~kMsgTuneWaitDrive);
  w.tuner.cnttune = 0;
  std::vector<MatchSeed> seeds;
  const uint32_t present = w.tuner.TuneVal;
  const uint8_t mode = DecodeModoFromTuneval(present);
  if (isArrangement(mode) && w.meas.SWR > 0.0f) {
    // The present tune counts as measured: the best so far.
    Clr_vTuneParam_fast(w);
    seeds.push_back({{mode, DecodeInduttanzaFromTuneval(present),
                      static_cast<int32_t>(DecodeCapacitaFromTuneval(present))},
                     w.meas.SWR});
  }
  if (!w.tuner.matchLocal) {
    TuneMemEntry e = NearestTuneMem(w, w.op.antennaIdx);
    if (e.present != 0 && isArrangement(e.mode)) seeds.push_back({{e.mode, e.L, e.C}, 0.0f});
  }
  trace("------------ START MATCH SEARCH (%s, %zu starts)\n",
        w.tuner.matchLocal ? "local" : "complete", seeds.size());
  if (!w.tuner.matchPlan) w.tuner.matchPlan = std::make_shared<MatchPlanner>();
  w.tuner.matchPlan->begin(seeds, w.tuner.matchLocal);
  sendNext(w);
}

void probeStep(Works& w) {
  if (TuneStepCompleteFine(w)) return;   // the target is reached: stored
  if (w.tuner.AutoTuneRun == 0) return;  // ended by the transceiver
  if (w.tuner.matchPlan) w.tuner.matchPlan->record(w.tuner.tuneParam.SWR);
  sendNext(w);
}

}  // namespace

bool IsMatchSearchState(int32_t state) { return state >= kTuneStateMatch && state <= kMatchLast; }

void MatchSearchState(Works& w, int32_t state) {
  switch (state) {
    case kTuneStateMatch:
    case kTuneStateMatchFine:
      w.tuner.matchLocal = state == kTuneStateMatchFine;
      StartSearchRecords(w, "--------------------  start match search\n", kMatchWaitDrive);
      break;
    case kMatchWaitDrive:
      WaitTune1(w);
      break;
    case kMatchWaitDriveReadings:
      WaitTune2(w);
      break;
    case kMatchFirstProbe:
      firstProbe(w);
      break;
    case kMatchProbe:
      probeStep(w);
      break;
    case kMatchStore:
      EscAutoTune(w, 1);
      break;
  }
}

// Tuner settings and the tune value.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/shared_text.h"

class MatchPlanner;

// TuneRixFlags: handshake with the RIX transceiver about tunes.
enum TuneRixFlag : uint8_t {
  kRixTuneAutoStarted = 0x02,  // a tune was started on this transmission
  kRixTuneAskRx = 0x04,        // search over: the link sends "RX;"
  kRixTuneEnded = 0x08,        // tune ended or refused; no new tune until cleared
  kRixTuneRequested = 0x10,    // TUNE pressed: the transceiver must give a carrier
  kRixTuneAskCarrier = 0x20,   // the link sends "TU120;TX2;"
  kRixTuneCarrierSent = 0x40,  // "TU120;TX2;" went out
};

// One measurement of the tune search: what the board reported for a tune.
struct TuneRecord {
  float SWR = 999.0f;
  float Fwd = 0.0f;  // forward power, W
  int32_t L = 0;
  uint32_t C = 0;
  uint32_t TuneVal = 0;
};

inline constexpr int kTuneHistory = 10;
// Coarse table slots: one per lowest inductor bit (0..8), LC then CL.
inline constexpr int kTuneTableRows = 18;
inline constexpr int kTuneTableCoarse = 0;
inline constexpr int kTuneTableRefined = 1;

// The records of the running search. Stepped by the amplifier link thread;
// the TUNE key ends a search from another thread, so every access holds
// tuneSearchMutex (recursive: a step may end the search itself).
struct TuneSearchRecords {
  std::recursive_mutex tuneSearchMutex;
  TuneRecord tuneParam;
  TuneRecord miglioretuneParam;
  TuneRecord starttuneParam;
  TuneRecord vTuneParam[kTuneHistory];
  TuneRecord TUNEtableL[2][kTuneTableRows];
  // Step counter of the running phase, checked against the step limit.
  int32_t cnttune = 0;
  // Remaining sweep steps, drive confirmations / candidate / final passes.
  int32_t TuneCntC = 0;
  int32_t TuneCntL = 0;
  int32_t TuneCnt = 0;
  // True from the moment a search is being ended until it has ended.
  bool tuneEnding = false;
  // The match search (AutoTuneTipo '1'): its choice of probes (made by
  // its first search), and whether it searches only around the present
  // tune (the FINE key).
  std::shared_ptr<MatchPlanner> matchPlan;
  bool matchLocal = false;
};

struct TunerState : TuneSearchRecords {
  // The tune value: capacitor, inductor and arrangement bits (tune_value.h).
  std::atomic<uint32_t> TuneVal{0};
  // Steps and network mode decoded from TuneVal by ReadTnePar.
  std::atomic<uint32_t> TuneC{0};
  std::atomic<int32_t> TuneL{0};
  // 0 none set, 1 CL, 2 LC, 3 bypass.
  std::atomic<uint8_t> TuneMode{0};
  // 1 while some thread holds the tune-value lock (tune_lock.h).
  std::atomic<uint8_t> SemaforoTuneval{0};
  // Mode caption of the tuner screen, written by SetMode while it is shown.
  SharedText<8> tuneModeLabel;
  // 0 idle; otherwise the search is running.
  std::atomic<uint8_t> AutoTuneRun{0};
  std::atomic<int32_t> TuneState{0};
  // Nonzero: the next search is a fine search around the present value.
  std::atomic<int32_t> TuneFine{0};
  // Handshake bits with the transceiver about tunes (TuneRixFlag).
  std::atomic<uint8_t> TuneRixFlags{0};
  std::atomic<uint8_t> AutoTuneMode{0};
  std::atomic<int32_t> AutoTuneMaxCicli{0};
  std::atomic<float> SWRescAutoTune{0.0f};
  std::atomic<uint8_t> AttenuatorTune{0};
  // Negative: no tuner.
  std::atomic<int8_t> TUNEenabled{0};
  std::atomic<uint8_t> FreqSensIn{0};
  std::atomic<int32_t> FreqPeriodTime{0};
  // The tuner step, 8 from start-up on.
  std::atomic<int32_t> StepTune1{8};

  // SWR of the last search result.
  std::atomic<float> TuneSWR{0.0f};
  // 1 when the search never saw drive.
  std::atomic<uint8_t> TunePwrErr{0};
};

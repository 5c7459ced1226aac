// The probe choice of the match search (setup AutoTuneTipo '1'): which tune
// to try next, given what the board measured for the tunes tried so far.
// Pure logic: no record, no link; auto_tune_match.cpp sends the probes and
// feeds the measurements back, one per status reply.
//
// What it relies on: the L network has one best point per arrangement, and
// along the capacitor of CL (the inductor of LC) the mismatch loss
// (SWR + 1)^2 / 4 SWR is a parabola in the relay step, since the banks are
// binary weighted. So each line is minimised from three probes and a check
// of the vertex; an outer search over the other bank moves both values at
// once, the inner one following the valley wherever it runs. Both
// arrangements and the whole 0..511 range of both banks are covered; a
// tune known to be close (the tune memory, the present tune) starts a
// search of its neighbourhood first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct MatchProbe {
  uint8_t mode = 0;  // kTuneModeCL or kTuneModeLC
  int32_t l = 0;     // inductor step 0..511
  int32_t c = 0;     // capacitor step 0..511
  bool operator==(const MatchProbe&) const = default;
};

// A tune worth starting from, measured already or not.
struct MatchSeed {
  MatchProbe probe;
  float swr = 0.0f;  // 0: not measured yet
};

class MatchPlanner {
 public:
  MatchPlanner();
  ~MatchPlanner();
  MatchPlanner(const MatchPlanner&) = delete;
  MatchPlanner& operator=(const MatchPlanner&) = delete;

  // A new search. `localOnly`: search the neighbourhood of the first seed
  // only (the FINE key); otherwise a start near a seed is kept when it is
  // good and the whole search follows when it is not.
  void begin(const std::vector<MatchSeed>& seeds, bool localOnly);
  // The tune to measure next; nothing when the search is over.
  std::optional<MatchProbe> next() const;
  // The SWR measured for the tune next() returned (0: no measurement,
  // 100: the amplifier's protection) and moves on to the following probe.
  void record(float swr);
  // The best tune measured so far and its SWR (0 when none).
  MatchProbe best() const;
  float bestSwr() const;
  int probes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

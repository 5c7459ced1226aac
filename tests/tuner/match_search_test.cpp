// The match search's choice of probes against the tuner model: the SWR of
// each probe as the board reports it (two decimals, 100 at most), the
// result compared with the best any setting reaches.
#include "tuner/match_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tune_search.h"
#include "tuner/tune_value.h"
#include "tuner_model.h"

namespace {

sim::TunerSetting settingOf(const MatchProbe& p) {
  return {p.mode == kTuneModeCL ? sim::Arrangement::CL : sim::Arrangement::LC,
          static_cast<uint32_t>(p.c), static_cast<uint32_t>(p.l)};
}

struct Load {
  double hz;
  sim::Impedance z;
};

struct Outcome {
  std::vector<MatchProbe> probes;
  double swr = 0;  // of the best tune, as the model has it
};

// Runs the planner to its end, answering each probe from the model.
Outcome runPlanner(MatchPlanner& planner, const Load& load, std::vector<MatchSeed> seeds = {},
                   bool localOnly = false) {
  const sim::TunerNetwork net;
  auto reported = [&](const MatchProbe& p) {
    double swr = net.evaluate(settingOf(p), load.hz, load.z).swr;
    return swr >= 100.0 ? 100.0f : static_cast<float>(std::round(swr * 100.0) / 100.0);
  };
  for (MatchSeed& s : seeds)
    if (s.swr < 0.0f) s.swr = reported(s.probe);
  planner.begin(seeds, localOnly);
  Outcome out;
  while (auto p = planner.next()) {
    out.probes.push_back(*p);
    if (out.probes.size() > 400) break;
    planner.record(reported(*p));
  }
  out.swr = net.evaluate(settingOf(planner.best()), load.hz, load.z).swr;
  return out;
}

double optimum(const Load& l) {
  return sim::findBestMatch(sim::TunerNetwork(), l.hz, l.z).match.swr;
}

bool valid(const MatchProbe& p) {
  return (p.mode == kTuneModeCL || p.mode == kTuneModeLC) && p.l >= 0 && p.l <= 511 && p.c >= 0 &&
         p.c <= 511;
}

TEST(MatchSearch, EndsNearTheBestMatchOfEveryLoad) {
  const Load loads[] = {
      {21.2e6, {173.0, 948.7}},   // a steep diagonal valley: C 5 wants L 65, C 6 L 50
      {7.1e6, {18.3, -985.4}},    // a narrow one, high on the inductor bank
      {1.85e6, {5.0, 0.0}},       // beyond the capacitor bank: the best is at its end
      {14.2e6, {2000.0, 0.0}},    // LC
      {21.2e6, {20.0, -150.0}},   // CL
      {50.1e6, {100.0, -100.0}},  // one relay step is much on 6 m
      {3.6e6, {0.5, 0.0}},        // no match at all
      {1.85e6, {1.0, -2000.0}},   // nor here
  };
  for (const Load& l : loads) {
    SCOPED_TRACE(testing::Message() << l.hz << " Hz " << l.z);
    MatchPlanner planner;
    Outcome o = runPlanner(planner, l);
    EXPECT_LE(o.swr, optimum(l) + 0.1);
    EXPECT_LE(o.probes.size(), 200u);
    EXPECT_TRUE(std::all_of(o.probes.begin(), o.probes.end(), valid));
    // No tune is sent twice.
    for (size_t i = 0; i < o.probes.size(); ++i)
      for (size_t j = i + 1; j < o.probes.size(); ++j)
        ASSERT_FALSE(o.probes[i] == o.probes[j]) << i << " " << j;
  }
}

TEST(MatchSearch, AGoodStartIsSearchedAroundFirst) {
  const Load load{14.2e6, {50.0, 200.0}};
  MatchPlanner whole;
  const size_t withoutStart = runPlanner(whole, load).probes.size();
  // The stored tune of a neighbouring frequency: two steps off the best.
  MatchProbe best = whole.best();
  MatchProbe near{best.mode, best.l + 2, best.c - 2};
  MatchPlanner planner;
  Outcome o = runPlanner(planner, load, {{near, -1.0f}});
  EXPECT_LE(o.swr, optimum(load) + 0.1);
  EXPECT_LT(o.probes.size(), withoutStart);
  EXPECT_TRUE(std::all_of(o.probes.begin(), o.probes.end(),
                          [&](const MatchProbe& p) { return p.mode == best.mode; }));
}

TEST(MatchSearch, LocalSearchKeepsToTheStartsArrangementAndNeighbourhood) {
  const Load load{7.1e6, {30.7, -201.0}};
  const MatchProbe start{kTuneModeCL, 90, 60};
  MatchPlanner planner;
  Outcome o = runPlanner(planner, load, {{start, -1.0f}}, true);
  ASSERT_FALSE(o.probes.empty());
  for (const MatchProbe& p : o.probes) {
    EXPECT_EQ(p.mode, start.mode);
    EXPECT_LE(std::abs(p.l - start.l), 45 + 8) << p.l;  // the outer half width and the last steps
  }
  // A local search without a start to search around has nothing to do.
  MatchPlanner none;
  none.begin({}, true);
  EXPECT_FALSE(none.next().has_value());
}

// The TUNE key ends a search between two probes: the next search starts
// afresh, and a planner may go with a search half done.
TEST(MatchSearch, ASearchLeftHalfDoneIsReplacedAfresh) {
  const Load load{14.2e6, {50.0, 200.0}};
  MatchPlanner planner;
  planner.begin({}, false);
  for (int i = 0; i < 5 && planner.next(); ++i) planner.record(3.0f);
  ASSERT_TRUE(planner.next().has_value());
  Outcome o = runPlanner(planner, load);
  EXPECT_LE(o.swr, optimum(load) + 0.1);
  MatchPlanner abandoned;
  abandoned.begin({}, false);
  abandoned.record(2.0f);
  EXPECT_TRUE(abandoned.next().has_value());
}

TEST(MatchSearch, WithoutMeasurementsItEndsWithNothingBest) {
  MatchPlanner planner;
  planner.begin({}, false);
  int probes = 0;
  while (planner.next() && probes < 1000) {
    planner.record(0.0f);
    ++probes;
  }
  EXPECT_LT(probes, 200);
  EXPECT_EQ(planner.bestSwr(), 0.0f);
}

}  // namespace

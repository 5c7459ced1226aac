// The tune search as the amplifier link drives it: one TuneTask per status
// reply, the SWR of each reply chosen by the test for the tune value sent.
#include "tuner/auto_tune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "amplink/command_link.h"
#include "core/works.h"
#include "protection/errors.h"
#include "support/fresh_works.h"
#include "tuner/auto_tune_match.h"
#include "tuner/tune_control.h"
#include "tuner/tune_memory.h"
#include "tuner/tune_value.h"

namespace {

using SwrOf = std::function<float(uint32_t tuneValue)>;

struct Probe {
  int32_t state;
  uint32_t tuneValue;
  float swr;
  uint32_t c() const { return DecodeCapacitaFromTuneval(tuneValue); }
  int32_t l() const { return DecodeInduttanzaFromTuneval(tuneValue); }
};

// The states that measure a probe; 604 is the match search's.
bool measuringState(int32_t s) {
  return (s >= 404 && s <= 408 && s != 406) || (s >= 451 && s <= 454) || (s >= 204 && s <= 209) ||
         s == 604;
}

// The defined searches on the bowl below, pinned: the number of probes and
// a hash of their states and tune values.
constexpr size_t kCompleteProbes = 354;
constexpr uint64_t kCompleteHash = 0x40906ba9feaf8c3eull;
constexpr size_t kFineProbes = 112;
constexpr uint64_t kFineHash = 0x8ab8984c0a495b51ull;

// A grid point of interest: LC, C 8, L 32 (the 26th grid point).
const uint32_t kPoint = MakeTuneValue(8, 32, kTuneModeLC);

SwrOf pointAt(float pointSwr, float elsewhere) {
  return [=](uint32_t v) { return v == kPoint ? pointSwr : elsewhere; };
}

// One search on a record of its own.
class Harness {
 public:
  explicit Harness(testing_support::TestRoot& root) : root_(root) {
    std::filesystem::remove(root_.path("/opt/set/atu_ant1.txt"));
    w.errors.ErrInhibit = 0;
    w.tuner.AutoTuneMode = 1;
    w.op.ModeWorkIdx = 0;
    w.op.Frequency = 7074000;  // slot 2115
  }

  void start(bool fine = false, char tipo = '0') {
    w.setup->AutoTuneTipo = tipo;
    w.tuner.TuneFine = fine ? 1 : 0;
    StartAutotune(w);
    ASSERT_EQ(w.tuner.AutoTuneRun, 1);
    w.link.cmdPending = 0;  // the start commands have gone out
    clearRing();
  }
  void clearRing() {
    int32_t s;
    while (PopCmdLinear(w, s)) {
    }
  }

  // Status replies until the search ends or `until` holds; the number of
  // replies, or -1 when the search was still running after `maxReplies`.
  int run(const SwrOf& swrOf, int maxReplies = 4000, const std::function<bool()>& until = {}) {
    for (int i = 0; i < maxReplies; ++i) {
      if (w.tuner.AutoTuneRun == 0 || (until && until())) return i;
      w.tuner.AutoTuneRun = 1;
      w.meas.SWR = swrOf(w.tuner.TuneVal);
      w.meas.PwrFwd = 5.0f;
      w.meas.rawPwrIn = drive && i >= driveFrom ? 300 : 0;
      w.meas.stFlags2 = kSt2Transmit;
      int32_t state = w.tuner.TuneState;
      uint32_t value = w.tuner.TuneVal;
      float swr = w.meas.SWR;
      TuneTask(w);
      if (measuringState(state)) probes.push_back({state, value, swr});
    }
    return -1;
  }

  std::vector<Probe> gridProbes() const {
    std::vector<Probe> out;
    for (const Probe& p : probes)
      if (p.state >= 404 && p.state <= 408) out.push_back(p);
    return out;
  }
  bool stored() const { return root_.exists("/opt/set/atu_ant1.txt"); }
  std::string storedText() const { return stored() ? root_.read("/opt/set/atu_ant1.txt") : ""; }

  std::unique_ptr<Works> works = testing_support::freshRecord();
  Works& w = *works;
  std::vector<Probe> probes;
  bool drive = true;
  int driveFrom = 0;  // the first reply that shows drive

 private:
  testing_support::TestRoot& root_;
};

class AutoTune : public ::testing::Test {
 protected:
  std::string traceText() { return root.platform().traceText(); }
  testing_support::TestRoot root{1e6};
};

// The line the tune memory file holds for slot 2115 and a tune value.
std::string memoryLine(uint32_t v) {
  return "2115 7075000 1 " + std::to_string(DecodeModoFromTuneval(v)) + " " +
         std::to_string(DecodeInduttanzaFromTuneval(v)) + " " +
         std::to_string(DecodeCapacitaFromTuneval(v)) + "\n";
}

// A bowl with its bottom, SWR 1.4, at LC L 40 C 30; CL is worse by 1.6.
float bowl(uint32_t v) {
  const float l = static_cast<float>(DecodeInduttanzaFromTuneval(v)) - 40.0f;
  const float c = static_cast<float>(DecodeCapacitaFromTuneval(v)) - 30.0f;
  const float swr = (DecodeModoFromTuneval(v) == kTuneModeLC ? 1.4f : 3.0f) + (l * l + c * c) / 400;
  return std::min(swr, 100.0f);
}

// FNV-1a over the probes: state and tune value of each.
uint64_t transcriptHash(const std::vector<Probe>& probes) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  for (const Probe& p : probes) {
    mix(static_cast<uint32_t>(p.state));
    mix(p.tuneValue);
  }
  return h;
}

TEST_F(AutoTune, GridScansLcThenClWithLRunningFastest) {
  Harness h(root);
  h.start();
  h.run([](uint32_t) { return 3.0f; });
  std::vector<std::tuple<int, uint32_t, int32_t>> expected;
  for (int mode : {kTuneModeLC, kTuneModeCL}) {
    expected.emplace_back(mode, 0, 0);
    for (uint32_t c : {1, 2, 4, 8, 16, 32, 64, 128, 256, 511})
      for (int32_t l : {4, 8, 16, 32, 64, 128, 256}) expected.emplace_back(mode, c, l);
  }
  std::vector<std::tuple<int, uint32_t, int32_t>> got;
  for (const Probe& p : h.gridProbes())
    got.emplace_back(DecodeModoFromTuneval(p.tuneValue), p.c(), p.l());
  EXPECT_EQ(got, expected);
}

TEST_F(AutoTune, TargetEndsTheSearch) {
  struct Case {
    float target;    // SWRescAutoTune
    float pointSwr;  // at kPoint; 3.0 elsewhere
    size_t probes;   // measurements until the end by target; 0: never by target
  } cases[] = {
      {0.0f, 1.05f, 143},   // the grid never stops; the refinement stops at 1.1 or less
      {0.0f, 1.15f, 0},     // above 1.1
      {1.50f, 1.40f, 26},   // the grid stops below the target
      {1.50f, 1.50f, 0},    // not below it
      {1.00f, 1.08f, 143},  // nothing is below 1.0: 1.1 or less in the refinement
      {1.50f, 0.0f, 0},     // no measurement never ends a search
      {0.0f, 0.0f, 0},      // nor without a target
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "target " << c.target << " point " << c.pointSwr);
    Harness h(root);
    h.w.tuner.SWRescAutoTune = c.target;
    h.start();
    size_t before = traceText().size();
    ASSERT_GE(h.run(pointAt(c.pointSwr, 3.0f)), 0);
    if (c.probes == 0) {
      // Through the refinement into the fine search.
      EXPECT_GE(h.probes.back().state, 204);
      EXPECT_LE(h.probes.back().state, 209);
      EXPECT_EQ(traceText().find("TARGET FOUND", before), std::string::npos);
      continue;
    }
    ASSERT_EQ(h.probes.size(), c.probes);
    EXPECT_EQ(h.probes.back().tuneValue, kPoint);
    EXPECT_EQ(h.w.tuner.TuneVal, kPoint);
    EXPECT_EQ(h.storedText(), memoryLine(kPoint));
    EXPECT_TRUE(h.w.errors.ErrCount == 0) << h.w.errors.ErrCount;
  }
}

TEST_F(AutoTune, GridSlotsKeepTheFirstOfEqualSwrsAndSortingIsStable) {
  Harness h(root);
  Works& w = h.w;
  Clr_vTuneParam(w);
  struct Step {
    float swr;
    uint32_t c;
    int32_t l;
    uint8_t mode;
  } steps[] = {
      {2.0f, 1, 8, kTuneModeLC},    // slot 3
      {2.0f, 2, 8, kTuneModeLC},    // equal: slot 3 keeps C 1
      {0.0f, 4, 16, kTuneModeLC},   // no measurement: slot 4 stays empty
      {1.5f, 4, 4, kTuneModeCL},    // slot 11
      {2.0f, 9, 0, kTuneModeCL},    // slot 9
      {5.0f, 1, 256, kTuneModeLC},  // slot 8
  };
  for (const Step& s : steps) {
    w.tuner.tuneParam = {s.swr, 1.0f, s.l, s.c,
                         MakeTuneValue(s.c, static_cast<uint32_t>(s.l), s.mode)};
    TuneTableSearchL(w);
  }
  const TuneRecord* t = w.tuner.TUNEtableL[kTuneTableCoarse];
  EXPECT_EQ(t[3].C, 1u);
  EXPECT_EQ(t[4].SWR, 999.0f);
  EXPECT_EQ(t[11].C, 4u);
  EXPECT_EQ(t[9].C, 9u);
  SortTuneTab(w);
  // 1.5, then the two 2.0 in table order (slot 3 before slot 9), then 5.0.
  EXPECT_EQ(t[0].SWR, 1.5f);
  EXPECT_EQ(t[1].C, 1u);
  EXPECT_EQ(t[2].C, 9u);
  EXPECT_EQ(t[3].SWR, 5.0f);
  EXPECT_EQ(t[4].SWR, 999.0f);

  // The refined rows carry their coarse rows along.
  TuneRecord* r = w.tuner.TUNEtableL[kTuneTableRefined];
  r[0].SWR = 1.4f;
  r[1].SWR = 1.2f;
  r[2].SWR = 1.2f;
  SortTuneTab2(w);
  EXPECT_EQ(r[0].SWR, 1.2f);
  EXPECT_EQ(t[0].C, 1u);  // coarse row 1 moved up with its refinement
  EXPECT_EQ(t[1].C, 9u);
  EXPECT_EQ(t[2].SWR, 1.5f);
}

TEST_F(AutoTune, TableAndBestLinesCarryTheirFields) {
  Harness h(root);
  Works& w = h.w;
  Clr_vTuneParam(w);
  const uint32_t coarse = MakeTuneValue(16, 8, kTuneModeCL);
  const uint32_t refined = MakeTuneValue(17, 9, kTuneModeCL);
  w.tuner.TUNEtableL[kTuneTableCoarse][0] = {1.5f, 5.0f, 8, 16, coarse};
  w.tuner.TUNEtableL[kTuneTableRefined][0] = {1.25f, 4.5f, 9, 17, refined};
  StampaTuneTabL(w);
  char line[160];
  std::snprintf(line, sizeof line,
                "\nTUNEtab C 00) SWR 01.50 FRW 05.00 L   8 C  16 T %08x    ->Fine: SWR 01.25 FRW "
                "04.50 L   9 C  17 T %08x \n",
                coarse, refined);
  EXPECT_TRUE(root.traced(line)) << line;

  // A word with both arrangement bits shows both tags.
  struct Case {
    uint32_t value;
    const char* tags;
  } cases[] = {
      {coarse, " B "}, {MakeTuneValue(16, 8, kTuneModeLC), " A "}, {coarse | kTuneLcBit, " B  A "}};
  for (const Case& c : cases) {
    w.tuner.cnttune = 7;
    w.tuner.TuneState = 455;
    w.tuner.miglioretuneParam = {1.5f, 5.0f, 8, 16, c.value};
    TuneEnd(w);
    std::snprintf(line, sizeof line,
                  "miglioretuneParam 7-455) SWR 01.50 FRW 05.00 L   8 C  16 T %08x %s (==>SWR "
                  "01.50) TuneEnd\n",
                  c.value, c.tags);
    EXPECT_TRUE(root.traced(line)) << line;
  }
}

TEST_F(AutoTune, RefinementStopsAtTheFirstCoarseRowOfSwrTen) {
  struct Case {
    float elsewhere;
    bool secondRowRefined;
  } cases[] = {{10.0f, false}, {9.99f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elsewhere);
    Harness h(root);
    h.start();
    size_t before = traceText().size();
    h.run(pointAt(2.0f, c.elsewhere), 4000, [&] { return h.w.tuner.TuneState == kTuneStateFine; });
    std::string t = traceText().substr(before);
    EXPECT_EQ(t.find("NEXT TUNE FINE 1") != std::string::npos, c.secondRowRefined);
    EXPECT_NE(t.find("END TUNE FINE"), std::string::npos);
    int refined = 0;
    for (const TuneRecord& r : h.w.tuner.TUNEtableL[kTuneTableRefined]) refined += r.SWR < 999.0f;
    EXPECT_EQ(refined, c.secondRowRefined ? 3 : 1);
  }
}

TEST_F(AutoTune, FineSearchKeepsTheCapacitorInRange) {
  struct Case {
    uint32_t startC;
    float slope;  // SWR change per capacitor step
    uint32_t edge;
  } cases[] = {{510, -0.01f, 511}, {0, 0.01f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startC);
    Harness h(root);
    h.w.tuner.TuneVal = MakeTuneValue(c.startC, 100, kTuneModeCL);
    ReadTnePar(h.w);
    h.start(true);
    EXPECT_EQ(h.w.tuner.TuneState, kTuneStateFine);
    h.run([&](uint32_t v) {
      return 2.0f + c.slope * static_cast<float>(DecodeCapacitaFromTuneval(v));
    });
    uint32_t lo = 511, hi = 0;
    for (const Probe& p : h.probes) {
      lo = std::min(lo, p.c());
      hi = std::max(hi, p.c());
    }
    EXPECT_EQ(c.slope < 0 ? hi : lo, c.edge);
    // No step wrapped round: every probe stays within 2 of the start.
    EXPECT_LE(hi - lo, 2u);
    EXPECT_LE(h.w.tuner.TuneC, 511u);
  }
}

TEST_F(AutoTune, StepLimitAppliesTheBestPointWithoutStoring) {
  struct Case {
    float target;
    int error;
  } cases[] = {{0.0f, kErrTuneTimeout}, {1.2f, kErrTuneSwr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Harness h(root);
    h.w.tuner.SWRescAutoTune = c.target;
    h.w.tuner.AutoTuneMaxCicli = 4;  // 100 steps
    h.start();
    ASSERT_GE(h.run(pointAt(2.0f, 3.0f)), 0);
    EXPECT_EQ(ExistError(h.w, c.error), 1);
    EXPECT_EQ(h.w.tuner.TuneVal, kPoint);  // sent by the link as the next command
    EXPECT_FALSE(h.stored());
    // Attenuator back, then protection on (with the full attenuator).
    EXPECT_EQ(CmdRingSnapshot(h.w),
              (std::vector<int32_t>{kLinkAttenuator, kLinkProtOn, kLinkAttenuatorMax}));
    // It ended during the refinement: the grid was complete.
    EXPECT_EQ(h.gridProbes().size(), 142u);
  }
}

TEST_F(AutoTune, NoDriveEndsWithLowPowerUnlessTheStartWasGood) {
  struct Case {
    bool fine;
    float presentSwr;
    int driveFrom;  // -1: never
    bool lowPower;
  } cases[] = {
      {false, 2.0f, -1, true},
      {true, 8.0f, -1, true},
      {true, 2.0f, -1, false},
      {true, 0.0f, -1, true},
      // Replies 0 and 1 start the search and find the transmit; the wait
      // counts from reply 2, so drive from reply 30 completes its three
      // readings on the 31st reply of the wait: too late all the same.
      {true, 8.0f, 30, true},
      {false, 8.0f, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fine << " " << c.presentSwr << " " << c.driveFrom);
    Harness h(root);
    h.drive = c.driveFrom >= 0;
    h.driveFrom = c.driveFrom;
    h.w.tuner.TuneVal = kPoint;
    ReadTnePar(h.w);
    h.w.meas.SWR = c.presentSwr;
    h.start(c.fine);
    ASSERT_GE(h.run([&](uint32_t) { return c.presentSwr; }), 0);
    EXPECT_TRUE(h.probes.empty());
    EXPECT_EQ(ExistError(h.w, kErrTuneLowPwr), c.lowPower ? 1 : 0);
    EXPECT_EQ(h.stored(), !c.lowPower);
    if (!c.lowPower) {
      EXPECT_EQ(h.storedText(), memoryLine(kPoint));
    }
    EXPECT_EQ(h.w.ui.MessageFlags & kMsgTuneWaitDrive, 0);
    EXPECT_EQ(h.w.tuner.TunePwrErr, 0);
  }
}

TEST_F(AutoTune, ProtectedStepCountsAsTotalMismatch) {
  // The grid of the defined search, or the match search, ten probes in.
  for (char tipo : {'0', '1'}) {
    SCOPED_TRACE(tipo);
    Harness h(root);
    h.start(false, tipo);
    h.run(bowl, 4000, [&] { return h.probes.size() >= 10; });
    ASSERT_EQ(h.w.tuner.TuneState, tipo == '0' ? 405 : 604);
    const uint32_t probed = h.w.tuner.TuneVal;
    h.w.meas.SWR = 1.2f;
    h.w.meas.stFlags2 = kSt2Transmit | kSt2Alarm;
    TuneTask(h.w);
    EXPECT_EQ(h.w.tuner.tuneParam.SWR, 100.0f);
    EXPECT_EQ(h.w.tuner.AutoTuneRun, 2);  // "CPFFFF;" before the next step
    EXPECT_NE(h.w.tuner.miglioretuneParam.TuneVal, probed);
    // The search goes on to its end and does not come back to the probe.
    ASSERT_GE(h.run(bowl), 0);
    EXPECT_NE(h.w.tuner.TuneVal, probed);
  }
}

TEST_F(AutoTune, EscAutoTuneStoresOnlyAGoodResult) {
  struct Case {
    float best;
    uint8_t pwrErr;
    int store;
    bool running;  // false: the end comes with no search running
    int error;     // -1 none
    bool stored;
  } cases[] = {
      {2.0f, 0, 1, true, -1, true},
      {2.0f, 0, 0, true, -1, false},
      {6.0f, 0, 1, true, -1, true},
      {6.5f, 0, 1, true, kErrTuneMaxSwr, false},
      {6.5f, 1, 1, true, kErrTuneLowPwr, false},
      {999.0f, 0, 0, true, kErrTuneMaxSwr, false},
      // The carrier time-out ends a search that may have ended already: the
      // steps run all the same.
      {999.0f, 0, 0, false, kErrTuneMaxSwr, false},
      {2.0f, 0, 0, false, -1, false},
      {2.0f, 0, 1, false, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.best << " " << int(c.pwrErr) << " " << c.store << " " << c.running);
    Harness h(root);
    if (c.running) h.start();
    h.w.tuner.TuneVal = kPoint;
    h.w.tuner.miglioretuneParam.SWR = c.best;
    h.w.tuner.TunePwrErr = c.pwrErr;
    h.w.thresh.TSrow = 3;
    h.w.ui.MessageFlags = kMsgTuneWaitDrive;
    EscAutoTune(h.w, c.store);
    EXPECT_EQ(h.w.errors.ErrCount, c.error < 0 ? 0 : 1);
    if (c.error >= 0) {
      EXPECT_EQ(ExistError(h.w, c.error), 1);
    }
    EXPECT_EQ(h.stored(), c.stored);
    EXPECT_EQ(h.w.tuner.AutoTuneRun, 0);
    EXPECT_EQ(h.w.tuner.TunePwrErr, 0);
    EXPECT_EQ(h.w.thresh.TSrow, kTSrowNone);
    EXPECT_EQ(h.w.tuner.TuneRixFlags & kRixTuneAskRx, kRixTuneAskRx);
    EXPECT_EQ(h.w.ui.MessageFlags & kMsgTuneWaitDrive, 0);
    EXPECT_EQ(CmdRingSnapshot(h.w), std::vector<int32_t>{kLinkAttenuator});
  }
}

TEST_F(AutoTune, EveryTipoButOneKeepsTheDefinedSearchesStepForStep) {
  // The complete and the fine search on the bowl, as the setup's default
  // '0' runs them: every probe's state and tune value.
  struct Case {
    bool fine;
    size_t probes;
    uint64_t hash;
  } cases[] = {
      {false, kCompleteProbes, kCompleteHash},
      {true, kFineProbes, kFineHash},
  };
  for (const Case& c : cases) {
    for (char tipo : {'0', '2', 'x'}) {
      SCOPED_TRACE(testing::Message() << "fine " << c.fine << " tipo " << tipo);
      Harness h(root);
      h.w.tuner.TuneVal = MakeTuneValue(20, 60, kTuneModeLC);
      ReadTnePar(h.w);
      h.start(c.fine, tipo);
      EXPECT_EQ(h.w.tuner.TuneState, c.fine ? kTuneStateFine : kTuneStateComplete);
      ASSERT_GE(h.run(bowl), 0);
      EXPECT_EQ(h.probes.size(), c.probes);
      EXPECT_EQ(transcriptHash(h.probes), c.hash) << std::hex << transcriptHash(h.probes);
    }
  }
}

TEST_F(AutoTune, MatchSearchFindsTheBottomAndStoresIt) {
  Harness h(root);
  h.start(false, '1');
  EXPECT_EQ(h.w.tuner.TuneState, kTuneStateMatch);
  ASSERT_GE(h.run(bowl), 0);
  ASSERT_FALSE(h.probes.empty());
  EXPECT_LT(h.probes.size(), 150u);
  for (const Probe& p : h.probes) EXPECT_EQ(p.state, 604);
  const uint32_t bottom = MakeTuneValue(30, 40, kTuneModeLC);
  EXPECT_EQ(h.w.tuner.TuneVal, bottom);
  EXPECT_EQ(h.storedText(), memoryLine(bottom));
  EXPECT_EQ(h.w.errors.ErrCount, 0);
  // The step counter counts its probes, as the defined search's does.
  EXPECT_EQ(h.w.tuner.cnttune, 0);  // cleared by the end
  EXPECT_TRUE(root.traced("START MATCH SEARCH (complete, 0 starts)"));
}

TEST_F(AutoTune, MatchSearchStartsFromTheMemoryAndFineSearchesAroundThePresentTune) {
  // A tune stored two slots away, a step off the bottom: the search starts
  // there and stays in its arrangement.
  {
    Harness h(root);
    TuneMemEntry e{1, kTuneModeLC, 41, 31};
    SaveTuneValsuTabRam(e, 2117, 0, h.w);
    h.start(false, '1');
    ASSERT_GE(h.run(bowl), 0);
    ASSERT_FALSE(h.probes.empty());
    EXPECT_EQ(h.probes.front().tuneValue, MakeTuneValue(31, 41, kTuneModeLC));
    EXPECT_LT(h.probes.size(), 40u);
    EXPECT_EQ(h.w.tuner.TuneVal, MakeTuneValue(30, 40, kTuneModeLC));
  }
  // FINE: around the present tune only, in its arrangement.
  {
    Harness h(root);
    h.w.tuner.TuneVal = MakeTuneValue(30, 40, kTuneModeCL);
    ReadTnePar(h.w);
    h.w.meas.SWR = 3.0f;
    h.start(true, '1');
    EXPECT_EQ(h.w.tuner.TuneState, kTuneStateMatchFine);
    ASSERT_GE(h.run(bowl), 0);
    ASSERT_FALSE(h.probes.empty());
    for (const Probe& p : h.probes) EXPECT_EQ(DecodeModoFromTuneval(p.tuneValue), kTuneModeCL);
    EXPECT_TRUE(h.stored());
  }
}

// How a search ended: what the operator and the link see afterwards.
struct Ending {
  uint8_t run;
  std::vector<int> errors;
  bool stored;
  uint8_t rixEnded;
  std::vector<int32_t> ring;
  bool bestApplied;
  bool operator==(const Ending&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Ending& e) {
  o << "run " << int(e.run) << " errors";
  for (int x : e.errors) o << " " << x;
  o << " stored " << e.stored << " rix " << int(e.rixEnded) << " ring";
  for (int32_t x : e.ring) o << " " << x;
  return o << " best " << e.bestApplied;
}

TEST_F(AutoTune, MatchSearchEndsAsTheDefinedOneDoes) {
  enum class Way { TuneKey, StepLimit, CarrierLost };
  for (Way way : {Way::TuneKey, Way::StepLimit, Way::CarrierLost}) {
    Ending endings[2];
    for (int i = 0; i < 2; ++i) {
      const char tipo = i == 0 ? '0' : '1';
      SCOPED_TRACE(testing::Message() << "way " << int(way) << " tipo " << tipo);
      Harness h(root);
      if (way == Way::CarrierLost) {
        h.w.op.ModeWorkIdx = kInterfaceRix;
        h.w.trx.rixTransmit = 1;
      }
      h.start(false, tipo);
      // Twenty probes in, away from any target.
      h.run([](uint32_t v) { return bowl(v) + 0.5f; }, 4000, [&] { return h.probes.size() >= 20; });
      ASSERT_EQ(h.probes.size(), 20u);
      ASSERT_EQ(h.w.tuner.AutoTuneRun, 1);
      h.clearRing();
      switch (way) {
        case Way::TuneKey:
          GoTune(h.w);
          break;
        case Way::StepLimit:
          h.w.tuner.cnttune = SWRTimeoutCICLI[0] + 1;
          h.run(bowl, 1);
          break;
        case Way::CarrierLost:
          h.w.trx.rixTransmit = 0;
          h.run(bowl, 1);
          break;
      }
      Ending& e = endings[i];
      e.run = h.w.tuner.AutoTuneRun;
      for (int code : {kErrTuneTimeout, kErrTuneSwr, kErrTuneMaxSwr, kErrTuneLowPwr})
        if (ExistError(h.w, code)) e.errors.push_back(code);
      e.stored = h.stored();
      e.rixEnded = h.w.tuner.TuneRixFlags & kRixTuneEnded;
      e.ring = CmdRingSnapshot(h.w);
      e.bestApplied = h.w.tuner.TuneVal == h.w.tuner.miglioretuneParam.TuneVal;
      EXPECT_EQ(e.run, 0);
      EXPECT_FALSE(e.stored);
    }
    EXPECT_EQ(endings[1], endings[0]) << "way " << int(way);
    EXPECT_EQ(endings[0].errors.empty(), way != Way::StepLimit);
    EXPECT_EQ(endings[0].bestApplied || way != Way::StepLimit, true);
    EXPECT_EQ(endings[0].rixEnded != 0, way == Way::CarrierLost);
  }
}

}  // namespace

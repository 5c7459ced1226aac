#include "tuner/tune_lock.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/works.h"
#include "stand_in_services.h"
#include "tuner/tune_value.h"

namespace {

TEST(TuneLock, FlagShowsTheHolder) {
  auto works = std::make_unique<Works>(sim::StandInServices());
  EXPECT_EQ(works->tuner.SemaforoTuneval.load(), 0);
  {
    TuneValLock lock(*works);
    EXPECT_EQ(works->tuner.SemaforoTuneval.load(), 1);
  }
  EXPECT_EQ(works->tuner.SemaforoTuneval.load(), 0);
}

// Read-modify-write sequences of several threads on plain data stay whole
// only when the lock excludes the others; ThreadSanitizer also sees any race.
TEST(TuneLock, ExcludesOtherThreads) {
  auto works = std::make_unique<Works>(sim::StandInServices());
  uint32_t plainCounter = 0;
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        WaitSemaforoTuneval(*works);
        uint32_t seen = plainCounter;
        SetC(*works, (i + t) & kTuneStepMax);
        SetI(*works, (i + t) & kTuneStepMax);
        // Under the lock both banks carry the same step.
        uint32_t v = works->tuner.TuneVal;
        bool same =
            DecodeCapacitaFromTuneval(v) == static_cast<uint32_t>(DecodeInduttanzaFromTuneval(v));
        plainCounter = seen + (same ? 1 : 1000000);
        StopSemaforoTuneval(*works);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(plainCounter, static_cast<uint32_t>(kThreads * kRounds));
}

}  // namespace

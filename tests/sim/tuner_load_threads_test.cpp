#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "antenna.h"
#include "tuner/tune_value.h"
#include "tuner_model.h"

namespace {

// The board simulator reads the SWR on its own thread while the bench or a
// test swaps antennas: every reading must belong to one antenna or the other.
TEST(TunerLoadThreads, ReadersSeeWholeAntennas) {
  sim::TunerLoad load;
  const uint32_t bypass = MakeTuneValue(0, 0, kTuneModeBypass);
  std::atomic<bool> done{false};
  std::atomic<int> badReadings{0};
  std::atomic<int> readings{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t)
    readers.emplace_back([&] {
      while (!done.load()) {
        double swr = load.swr(bypass, 14200000);
        if (swr != 1.0 && std::abs(swr - 4.0) > 1e-12) ++badReadings;
        ++readings;
      }
    });
  for (int i = 0; i < 20000; ++i) {
    load.setAntenna(sim::resistiveLoad(i % 2 ? 200.0 : 50.0));
    load.selectPort(0);
  }
  // Let the readers overlap at least some of the changes before stopping.
  while (readings.load() < 1000) std::this_thread::yield();
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(badReadings.load(), 0);
}

}  // namespace

// The bench in work mode 1: the simulated transceiver on the data link.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "support/await.h"

#include "support/bench_process.h"
#include "support/test_root.h"

namespace {

using testing_support::BenchProcess;

TEST(BenchRix, StartsInWorkModeOneWithTheTransceiverStreaming) {
  testing_support::TempFolder dir;
  // A bank file that selects the generic interface: the option overrides it
  // and keeps the rows.
  dir.write("/r/opt/set/antenna.txt", "!Gen\n40m 7000000 7300000 1 2 0 2 2.5\n");
  BenchProcess bench({"--root", dir.path("/r"), "--speed", "20", "--http", "0", "--rix", "7074000"});
  ASSERT_TRUE(bench.awaitLog("------------------ OK works->serFD=")) << bench.log();
  std::string t = bench.log();
  EXPECT_NE(t.find("ModeWorkIdx 1 \n"), std::string::npos);
  EXPECT_LT(t.find("RIXread start\n"), t.find("------------------ OK works->serFD="));
  EXPECT_EQ(dir.read("/r/opt/set/antenna.txt"), "!Rix\n40m 7000000 7300000 1 2 0 2 2.5\n");
  EXPECT_NE(dir.read("/r/var/log/hfamp.log").find("info: Init Serial Port /dev/ZARNSER"),
            std::string::npos);
  bench.stop(SIGTERM);
}

TEST(BenchRix, WithoutTheSimulatedTransceiverThePortIsMissing) {
  testing_support::TempFolder dir;
  BenchProcess bench(
      {"--root", dir.path("/r"), "--speed", "20", "--http", "0", "--no-sim", "transceiver"});
  ASSERT_TRUE(bench.awaitLog("RIXread start\n")) << bench.log();
  // Error 25 names the port; the thread ends. The bench's log has the
  // error by code and text.
  for (const char* line :
       {"Unable to open device /dev/ZARNSER", "info: error 25 raised: Error Open /dev/ZARNSER\n"}) {
    EXPECT_TRUE(testing_support::awaitCondition(
        [&] { return dir.read("/r/var/log/hfamp.log").find(line) != std::string::npos; },
        std::chrono::seconds(60)))
        << line;
  }
  EXPECT_FALSE(dir.exists("/r/dev/ZARNSER"));
  bench.stop(SIGTERM);
}

}  // namespace

// The bench's CAT peers: the FT-817 of work mode 2 and the transceiver's
// CAT port among the USB serial ports.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "ft817_radio.h"
#include "support/await.h"
#include "support/bench_process.h"
#include "support/test_root.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BenchProcess;

// --ft817 starts the controller in work mode 2, polling the radio at
// CatSerialPort: here a test's own radio, the bench's left out.
TEST(BenchCat, WorkMode2PollsTheFt817) {
  testing_support::TempFolder dir;
  std::filesystem::create_directories(dir.path("/r/dev"));
  sim::Ft817Simulator radio(7074000);
  ASSERT_TRUE(radio.start());
  ASSERT_TRUE(radio.linkAt(dir.path("/r/dev/ZARN817")));
  BenchProcess bench({"--root", dir.path("/r"), "--speed", "20", "--http", "0", "--ft817",
                      "7074000", "--no-sim", "ft817"});
  ASSERT_TRUE(bench.awaitLog("---------------- OK works->catSerFD=")) << bench.log();
  EXPECT_NE(bench.log().find("ModeWorkIdx 2 \n"), std::string::npos);
  EXPECT_TRUE(radio.waitForRequests(3, 30s));
  // Silence: the link times out and asks again.
  radio.injectFault(sim::Ft817Fault::kSilence, -1);
  ASSERT_TRUE(bench.awaitLog("<<<<<<<<<<<<<<<<<<<<TIMEOUT SERIAL CAT!!!!\n")) << bench.log();
  const int asked = radio.requests();
  radio.clearFaults();
  EXPECT_TRUE(radio.waitForRequests(asked + 3, 30s));
  bench.stop(SIGTERM);
  // A fresh setup starts on bank 0, whose band file has no number.
  EXPECT_EQ(dir.read("/r/opt/set/antenna.txt").rfind("!817\n", 0), 0u);
}

// With a remote flag on, the start-up finds the simulated transceiver on
// USB and the CAT relay takes its port, ttyUSB1, after asking ttyUSB2.
TEST(BenchCat, RemoteStartRunsTheCatRelay) {
  testing_support::TempFolder dir;
  dir.write("/r/opt/set/setup.txt", "EnableCAT: 1\n");
  BenchProcess bench({"--root", dir.path("/r"), "--speed", "20", "--http", "0"});
  ASSERT_TRUE(bench.awaitLog("Remote GO!\n")) << bench.log();
  const std::string found = "CAT serial found:  " + dir.path("/r/dev/ttyUSB1");
  ASSERT_TRUE(bench.awaitLog([&](const std::string& log) {
    size_t first = log.find(found);
    return first != std::string::npos && log.find(found, first + 1) != std::string::npos;
  })) << bench.log();
  std::string t = bench.log();
  EXPECT_LT(t.find("Opened " + dir.path("/r/dev/ttyUSB2")),
            t.find("Opened " + dir.path("/r/dev/ttyUSB1")));
  EXPECT_EQ(t.find("Opened " + dir.path("/r/dev/ttyUSB0")), std::string::npos);
  EXPECT_TRUE(testing_support::awaitCondition(
      [&] {
        return dir.read("/r/var/log/hfamp.log").find("info: OK works->catFD=") != std::string::npos;
      },
      30s));
  bench.stop(SIGTERM);
}

// --no-sim leaves the paths alone.
TEST(BenchCat, NoSimLeavesThePortsAlone) {
  testing_support::TempFolder dir;
  BenchProcess bench({"--root", dir.path("/r"), "--speed", "20", "--http", "0", "--no-sim", "cat",
                      "--no-sim", "ft817"});
  ASSERT_TRUE(bench.awaitLog("Time Loading ...10..")) << bench.log();
  EXPECT_FALSE(std::filesystem::exists(dir.path("/r/dev/ttyUSB1")));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path("/r/dev/ZARN817")));
  bench.stop(SIGTERM);
}

}  // namespace

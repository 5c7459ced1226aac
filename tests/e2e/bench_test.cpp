// The bench program as an operator runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "support/bench_process.h"
#include "support/test_root.h"

namespace {

using testing_support::BenchProcess;

TEST(Bench, StartsRunsAndIgnoresStraySignals) {
  testing_support::TempFolder dir;
  BenchProcess bench({"--root", dir.path("/r"), "--speed", "20", "--http", "0"});
  ASSERT_TRUE(bench.awaitLog("Time Loading ...10..")) << bench.log();
  std::string t = bench.log();
  size_t start = t.find("START Main");
  size_t version = t.find("RIX OLM version 01.034");
  size_t mode = t.find("ModeWorkIdx ");
  size_t countdown = t.find("Time Loading ...10..");
  EXPECT_LT(start, version);
  EXPECT_LT(version, mode);
  EXPECT_LT(mode, countdown);

  // Hang-up and broken pipe change nothing; terminate ends it at once,
  // without the closing sequence.
  size_t seen = bench.log().size();
  bench.signal(SIGHUP);
  bench.signal(SIGPIPE);
  // The countdown goes on after the signals (how far it gets before the
  // start-up moves on depends on how fast the screen is drawn), and the
  // controller runs on.
  ASSERT_TRUE(bench.awaitLog("Time Loading", seen)) << bench.log();
  EXPECT_TRUE(bench.running());
  int status = bench.stop(SIGTERM);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(bench.log().find("Close.."), std::string::npos);

  // The setup file was created with its defaults, between the two remounts.
  EXPECT_NE(dir.read("/r/opt/set/setup.txt").find("NumAntenna: 1\n"), std::string::npos);
  std::string cmds = dir.read("/r/var/log/commands.log");
  EXPECT_NE(
      cmds.find("mount -o remount defaults,rw /opt/set\nmount -v -n -o remount -r /opt/set\n"),
      std::string::npos)
      << cmds;
  EXPECT_NE(dir.read("/r/var/log/hfamp.log").find("info: RIX OLM version 01.034"),
            std::string::npos);
}

}  // namespace

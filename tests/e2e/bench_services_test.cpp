// The bench program's update scheme: the start confirmation and the
// network reading.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/bench_process.h"
#include "support/test_root.h"

namespace {

using testing_support::BenchProcess;

TEST(BenchServices, MarkersRemovedThirtySecondsInAndNetworkRead) {
  testing_support::TempFolder dir;
  BenchProcess bench({"--root", dir.path("/r"), "--speed", "20", "--http", "0", "--lan",
                      "ETH0 192.168.1.100", "--offer", "01.035 001.021"});
  ASSERT_TRUE(bench.awaitLog("END AGG FW 0..")) << bench.log();
  std::string t = bench.log();
  // The network settings at start-up, the information program's answer,
  // then the confirmation 30 s in.
  size_t ip = t.find("ip: 192.168.1.100\n");
  size_t zarn = t.find("!!!myzarn: 2 01.035 001.021 ETH0 192.168.1.100\n");
  size_t marker = t.find("**** DELETE /OPT/GOOD EXIST !!\n");
  size_t end = t.find("END AGG FW 0..");
  EXPECT_LT(ip, zarn) << t;
  EXPECT_LT(zarn, marker) << t;
  EXPECT_LT(marker, end) << t;
  bench.stop(SIGTERM);

  EXPECT_FALSE(dir.exists("/r/opt/good"));
  EXPECT_FALSE(dir.exists("/r/opt/set/good"));
  EXPECT_TRUE(dir.exists("/r/opt/set/interfaces"));
  std::string cmds = dir.read("/r/var/log/commands.log");
  EXPECT_NE(cmds.find("my_zarn\n"), std::string::npos) << cmds;
  // The root's marker under its own bracket, then the one under /opt/set
  // under that partition's (the information file may be written between).
  const size_t root = cmds.find(
      "/bin/mount -o remount defaults,rw /\n"
      "/bin/mount -o remount defaults,ro /\n");
  ASSERT_NE(root, std::string::npos) << cmds;
  EXPECT_NE(cmds.find("mount -o remount defaults,rw /opt/set\n"
                      "mount -v -n -o remount -r /opt/set\n",
                      root),
            std::string::npos)
      << cmds;
}

}  // namespace

// The bench started on settings files that are not what they should be:
// the controller starts on its defaults, leaves the files alone and keeps
// its log small.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/bench_process.h"
#include "support/stand_ins.h"
#include "support/test_root.h"

namespace {

using testing_support::BenchProcess;

TEST(BenchHostileFiles, SetupFileThatCannotBeReadIsLeftAlone) {
  for (const testing_support::FileStandIn& c : testing_support::FileStandIns()) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder dir;
    dir.write("/r/opt/set/name.txt", "bench\n");
    const std::string setup = dir.path("/r/opt/set/setup.txt");
    c.make(setup);
    const auto before = testing_support::Identity(setup);
    BenchProcess bench({"--root", dir.path("/r"), "--speed", "20", "--http", "0"});
    ASSERT_TRUE(bench.awaitLog("Time Loading")) << bench.log();
    bench.stop(SIGTERM);
    std::string log = dir.read("/r/var/log/hfamp.log");
    EXPECT_NE(log.find("error: can't read /opt/set/setup.txt: "), std::string::npos) << log;
    EXPECT_EQ(bench.log().find("Init Setup!"), std::string::npos);
    EXPECT_EQ(testing_support::Identity(setup), before);
  }
}

// A fan table of a million bad rows costs the log a few lines.
TEST(BenchHostileFiles, MillionRowFanTableKeepsTheLogSmall) {
  testing_support::TempFolder dir;
  std::string rows;
  rows.reserve(9000000);
  for (int i = 0; i < 1000000; ++i) rows += "x y z w\n";
  dir.write("/r/opt/set/ventola.txt", rows);
  BenchProcess bench({"--root", dir.path("/r"), "--speed", "20", "--http", "0"});
  ASSERT_TRUE(bench.awaitLog("Time Loading")) << bench.log().substr(0, 4000);
  bench.stop(SIGTERM);
  struct stat st {};
  ASSERT_EQ(stat(dir.path("/r/var/log/hfamp.log").c_str(), &st), 0);
  EXPECT_LT(st.st_size, 1 << 20);
  EXPECT_LT(bench.log().size(), 1u << 20);
  EXPECT_NE(dir.read("/r/var/log/hfamp.log").find("/opt/set/ventola.txt: ... and "),
            std::string::npos);
}

}  // namespace

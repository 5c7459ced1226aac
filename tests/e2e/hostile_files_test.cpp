// The bench started on settings files that are not what they should be:
// the controller starts on its defaults, leaves the files alone and keeps
// its log small.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/bench_process.h"
#include "support/test_root.h"

namespace {

using testing_support::BenchProcess;

TEST(BenchHostileFiles, SetupFileThatCannotBeReadIsLeftAlone) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  } cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
      {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder dir;
    dir.write("/r/opt/set/name.txt", "bench\n");
    const std::string setup = dir.path("/r/opt/set/setup.txt");
    c.make(setup);
    struct stat before {};
    ASSERT_EQ(lstat(setup.c_str(), &before), 0);
    BenchProcess bench({"--root", dir.path("/r"), "--speed", "20"});
    ASSERT_TRUE(bench.awaitLog("Time Loading")) << bench.log();
    bench.stop(SIGTERM);
    std::string log = dir.read("/r/var/log/hfamp.log");
    EXPECT_NE(log.find("error: can't read /opt/set/setup.txt: "), std::string::npos) << log;
    EXPECT_EQ(bench.log().find("Init Setup!"), std::string::npos);
    struct stat after {};
    ASSERT_EQ(lstat(setup.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

// A fan table of a million bad rows costs the log a few lines.
TEST(BenchHostileFiles, MillionRowFanTableKeepsTheLogSmall) {
  testing_support::TempFolder dir;
  std::string rows;
  rows.reserve(9000000);
  for (int i = 0; i < 1000000; ++i) rows += "x y z w\n";
  dir.write("/r/opt/set/ventola.txt", rows);
  BenchProcess bench({"--root", dir.path("/r"), "--speed", "20"});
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

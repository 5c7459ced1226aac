// The bench program as an operator runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class BenchProcess {
 public:
  BenchProcess() {
    std::string tmpl = (fs::temp_directory_path() / "hfamp-e2e-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    errPath_ = root_ + "/stderr.txt";
    pid_ = fork();
    if (pid_ == 0) {
      FILE* err = freopen(errPath_.c_str(), "w", stderr);
      (void)err;
      execl(HFAMP_BENCH_BIN, HFAMP_BENCH_BIN, "--root", (root_ + "/r").c_str(), "--speed", "20",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~BenchProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Waits for `text` to appear at or after offset `from` of the standard error.
  bool awaitStderr(const std::string& text, size_t from = 0) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (stderrText().find(text, from) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::string stderrText() const { return slurp(errPath_); }
  std::string file(const std::string& rel) const { return slurp(root_ + "/r/" + rel); }
  pid_t pid() const { return pid_; }
  // Waits for the process to end; returns its wait status.
  int reap() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

 private:
  std::string root_, errPath_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

TEST(Bench, StartsRunsAndIgnoresStraySignals) {
  BenchProcess bench;
  ASSERT_TRUE(bench.awaitStderr("Time Loading ...10..")) << bench.stderrText();
  std::string t = bench.stderrText();
  size_t start = t.find("START Main");
  size_t version = t.find("RIX OLM version 01.034");
  size_t mode = t.find("ModeWorkIdx ");
  size_t countdown = t.find("Time Loading ...10..");
  EXPECT_LT(start, version);
  EXPECT_LT(version, mode);
  EXPECT_LT(mode, countdown);

  // Hang-up and broken pipe change nothing; terminate ends it at once,
  // without the closing sequence.
  size_t seen = bench.stderrText().size();
  kill(bench.pid(), SIGHUP);
  kill(bench.pid(), SIGPIPE);
  // The countdown goes on after the signals (how far it gets before the
  // start-up moves on depends on how fast the screen is drawn), and the
  // controller runs on.
  ASSERT_TRUE(bench.awaitStderr("Time Loading", seen)) << bench.stderrText();
  int dummy = 0;
  EXPECT_EQ(waitpid(bench.pid(), &dummy, WNOHANG), 0);
  kill(bench.pid(), SIGTERM);
  int status = bench.reap();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(bench.stderrText().find("Close.."), std::string::npos);

  // The setup file was created with its defaults, between the two remounts.
  EXPECT_NE(bench.file("opt/set/setup.txt").find("NumAntenna: 1\n"), std::string::npos);
  std::string cmds = bench.file("var/log/commands.log");
  EXPECT_NE(
      cmds.find("mount -o remount defaults,rw /opt/set\nmount -v -n -o remount -r /opt/set\n"),
      std::string::npos)
      << cmds;
  EXPECT_NE(bench.file("var/log/hfamp.log").find("info: RIX OLM version 01.034"),
            std::string::npos);
}

}  // namespace

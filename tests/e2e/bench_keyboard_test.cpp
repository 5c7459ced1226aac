// The bench's keyboard as an operator uses it: events written into the
// keyboard FIFO of a running bench.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "bench_keyboard.h"
#include "support/await.h"
#include "support/bench_process.h"
#include "support/test_root.h"

namespace {

using namespace std::chrono_literals;
using testing_support::BenchProcess;

// Writes one key press (and its release) into the keyboard FIFO.
bool press(int fd, uint16_t code) {
  input_event e[2] = {};
  e[0].type = EV_KEY;
  e[0].code = code;
  e[0].value = 1;
  e[1] = e[0];
  e[1].value = 0;
  return write(fd, e, sizeof e) == static_cast<ssize_t>(sizeof e);
}

TEST(BenchKeyboard, ServiceKeysAndTheQuitKey) {
  testing_support::TempFolder dir;
  BenchProcess bench({"--root", dir.path("/r"), "--speed", "20", "--http", "0"});
  ASSERT_TRUE(bench.awaitLog("Continuous keyboard loop started")) << bench.log();
  // The simulated front-panel controller answered the start-up commands.
  EXPECT_NE(bench.log().find("CmandoTinyconAttesaStato stato: ...1\n"), std::string::npos);
  int fd = open(dir.path("/r" + std::string(sim::kBenchKeyboardPath)).c_str(),
                O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  ASSERT_TRUE(press(fd, KEY_SYSRQ));
  ASSERT_TRUE(bench.awaitLog("launched screenshot\n")) << bench.log();
  EXPECT_NE(dir.read("/r/var/log/commands.log")
                .find("/usr/bin/fbgrab /tmp/screen.png >/dev/null 2>&1 </dev/null\n"),
            std::string::npos);

  // F11 saves the setup: another pair of remounts around the write.
  auto saves = [&] {
    std::string log = dir.read("/r/var/log/hfamp.log");
    return log.find("info: Save setup\n") != std::string::npos;
  };
  ASSERT_TRUE(press(fd, KEY_F11));
  EXPECT_TRUE(testing_support::awaitCondition(saves, 60s));

  // F12 stops the whole program with its shutdown.
  ASSERT_TRUE(press(fd, KEY_F12));
  ASSERT_TRUE(bench.awaitLog("Closed!\n")) << bench.log();
  // It ends by itself: wait for it without a signal.
  int status = bench.stop(0);
  close(fd);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string log = dir.read("/r/var/log/hfamp.log");
  size_t exited = log.find("info: Exited by KEY_F12\n");
  size_t key = log.find("info: Vurorerazidi joined Key end\n");
  size_t gpio = log.find("info: Vurorerazidi joined GPIO end\n");
  ASSERT_NE(exited, std::string::npos);
  ASSERT_NE(key, std::string::npos);
  ASSERT_NE(gpio, std::string::npos);
  EXPECT_LT(exited, key);
  EXPECT_LT(key, gpio);  // the keyboard first, the front panel last
  std::string cmds = dir.read("/r/var/log/commands.log");
  EXPECT_NE(cmds.find("/bin/stty sane\n/usr/bin/tput clear\n"), std::string::npos) << cmds;
  // The bench took its keyboard away with it.
  EXPECT_FALSE(dir.exists("/r" + std::string(sim::kBenchKeyboardPath)));
}

TEST(BenchKeyboard, LeftToAnOutsideProgram) {
  testing_support::TempFolder dir;
  BenchProcess bench(
      {"--root", dir.path("/r"), "--speed", "20", "--http", "0", "--no-sim", "keyboard"});
  ASSERT_TRUE(bench.awaitLog("keyb open..\n")) << bench.log();
  EXPECT_FALSE(dir.exists("/r" + std::string(sim::kBenchKeyboardPath)));
  EXPECT_TRUE(bench.running());
  bench.stop(SIGTERM);
  EXPECT_EQ(bench.log().find("Keyboard opened"), std::string::npos);
}

}  // namespace

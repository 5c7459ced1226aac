// The keyboard thread against the bench's keyboard FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_keyboard.h"
#include "core/works.h"
#include "input/keyboard.h"
#include "settings/setup_file.h"
#include "support/await.h"
#include "support/emulation.h"
#include "support/fresh_works.h"

namespace {

using namespace std::chrono_literals;
using testing_support::awaitCondition;

class Keyboard : public testing::Test, public testing_support::FreshWorks {
 protected:
  Keyboard() : FreshWorks(1000.0) {}
  ~Keyboard() override { stop(); }

  void startKeyboard() {
    std::string error;
    ASSERT_TRUE(keyboard.start(root.path(sim::kBenchKeyboardPath), &error)) << error;
  }
  void startThread() {
    thread = std::thread([this] { keyb(w); });
  }
  void stop() {
    w.proc.running = 0;
    if (thread.joinable()) thread.join();
  }
  int count(const std::string& part) {
    int n = 0;
    for (const std::string& l : root.platform().logLines())
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
  bool commanded(const std::string& c) {
    auto cmds = root.platform().commands();
    return std::find(cmds.begin(), cmds.end(), c) != cmds.end();
  }
  bool await(const std::function<bool()>& cond) { return awaitCondition(cond, 20s); }

  sim::BenchKeyboard keyboard;
  std::thread thread;
};

TEST_F(Keyboard, ServiceKeys) {
  startKeyboard();
  startThread();
  ASSERT_TRUE(await([&] { return logged("Continuous keyboard loop started"); }));
  EXPECT_TRUE(traced("keyb open..\n" + std::string(113, '*') + "\n"));
  // A FIFO is no input device.
  EXPECT_TRUE(logged("not grabbed, error 25") ||
              (kUnderEmulation && logged("not grabbed, error 38")));
  EXPECT_TRUE(commanded("stty -echo"));

  ASSERT_TRUE(keyboard.tap(KEY_SYSRQ));
  ASSERT_TRUE(await([&] { return root.logged("info: launched screenshot", true); }));
  EXPECT_TRUE(commanded("/usr/bin/fbgrab /tmp/screen.png >/dev/null 2>&1 </dev/null"));

  ASSERT_TRUE(keyboard.tap(KEY_F11));
  ASSERT_TRUE(await([&] { return root.exists(kSetupPath); }));
  EXPECT_TRUE(root.logged("info: Save setup", true));

  ASSERT_TRUE(keyboard.tap(KEY_F10));
  ASSERT_TRUE(await([&] { return root.logged("info: launched ssh", true); }));
  EXPECT_TRUE(commanded("/opt/sshshell"));
  EXPECT_NE(w.sys.updFlags & kUpdRemoteService, 0);

  // The CAT port is not open: the modem lines are left alone, with a word.
  ASSERT_TRUE(keyboard.tap(KEY_F1));
  ASSERT_TRUE(await([&] { return logged("CAT port not open"); }));
  EXPECT_TRUE(traced("Activated KEY_F1\n"));

  ASSERT_TRUE(keyboard.tap(KEY_F12));
  ASSERT_TRUE(await([&] { return w.proc.running == 0; }));
  thread.join();
  EXPECT_TRUE(root.logged("info: Exited by KEY_F12", true));
  auto cmds = root.platform().commands();
  auto sane = std::find(cmds.begin(), cmds.end(), "/bin/stty sane");
  ASSERT_NE(sane, cmds.end());
  ASSERT_NE(sane + 1, cmds.end());
  EXPECT_EQ(*(sane + 1), "/usr/bin/tput clear");
}

TEST_F(Keyboard, ModemLinesOfTheCatPort) {
  // A pseudo-terminal has no modem lines: the failure is logged, the
  // thread goes on.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  w.trx.catFD = master;
  startKeyboard();
  startThread();
  for (uint16_t key : {KEY_F2, KEY_F3, KEY_F4}) ASSERT_TRUE(keyboard.tap(key));
  ASSERT_TRUE(await([&] { return traced("Activated KEY_F4\n"); }));
  EXPECT_TRUE(traced("Activated KEY_F2\n"));
  EXPECT_TRUE(traced("Activated KEY_F3\n"));
  ASSERT_TRUE(keyboard.tap(KEY_F11));
  EXPECT_TRUE(await([&] { return root.logged("info: Save setup", true); }));
  stop();
  close(master);
}

TEST_F(Keyboard, GarbageAndShortReads) {
  startKeyboard();
  startThread();
  ASSERT_TRUE(await([&] { return logged("Continuous keyboard loop started"); }));
  // Events of unknown types and codes, key releases and repeats of the
  // service keys: none does anything.
  std::vector<input_event> junk(6);
  junk[0].type = 0x7777;
  junk[0].code = KEY_F12;
  junk[0].value = 1;
  junk[1].type = EV_KEY;
  junk[1].code = 0xFFFF;
  junk[1].value = 1;
  junk[2].type = EV_KEY;
  junk[2].code = KEY_F12;
  junk[2].value = 0;
  junk[3].type = EV_KEY;
  junk[3].code = KEY_F12;
  junk[3].value = 2;
  junk[4].type = EV_MSC;
  junk[4].code = KEY_F12;
  junk[4].value = -1;
  junk[5].type = EV_KEY;
  junk[5].code = KEY_F11;
  junk[5].value = 1;
  // Sent a few bytes at a time: the thread puts the events back together.
  const auto* bytes = reinterpret_cast<const unsigned char*>(junk.data());
  size_t total = junk.size() * sizeof(input_event);
  for (size_t at = 0; at < total; at += 5) {
    ASSERT_TRUE(keyboard.writeRaw(bytes + at, std::min<size_t>(5, total - at)));
    std::this_thread::yield();
  }
  ASSERT_TRUE(await([&] { return root.logged("info: Save setup", true); }));
  EXPECT_EQ(w.proc.running, 1);
  EXPECT_FALSE(logged("Exited by KEY_F12"));
}

TEST_F(Keyboard, AKeyboardThatGoesAndComesBack) {
  // Nothing there at first: the thread keeps looking.
  startThread();
  ASSERT_TRUE(await([&] { return logged("Keyboard function entered"); }));
  // Nothing to wait for: the searches leave no trace. 50 ms are two or
  // three 20 s searches on this clock.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(logged("Keyboard opened"));
  EXPECT_EQ(w.proc.running, 1);

  // An outside writer that leaves in mid-event.
  std::filesystem::create_directories(root.path("/dev/input/by-id"));
  ASSERT_EQ(mkfifo(root.path(sim::kBenchKeyboardPath).c_str(), 0600), 0);
  ASSERT_TRUE(await([&] { return logged("Continuous keyboard loop started"); }));
  int writer = open(root.path(sim::kBenchKeyboardPath).c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  input_event half{};
  half.type = EV_KEY;
  half.code = KEY_F12;
  half.value = 1;
  ASSERT_EQ(write(writer, &half, sizeof half / 2), static_cast<ssize_t>(sizeof half / 2));
  close(writer);
  ASSERT_TRUE(await([&] { return logged("gone in mid-event"); }));
  EXPECT_EQ(w.proc.running, 1);

  // Plugged in again: found on a later search.
  startKeyboard();
  ASSERT_TRUE(await([&] { return count("Continuous keyboard loop started") >= 2; }));
  ASSERT_TRUE(keyboard.tap(KEY_F11));
  EXPECT_TRUE(await([&] { return root.logged("info: Save setup", true); }));
}

TEST_F(Keyboard, UnopenableKeyboardIsLookedForAgain) {
  // A link to nothing where the keyboard should be: the open fails, with
  // its reason, on every search.
  std::string where = root.path(sim::kBenchKeyboardPath);
  std::filesystem::create_directories(std::filesystem::path(where).parent_path());
  ASSERT_EQ(symlink(root.path("/dev/nothing").c_str(), where.c_str()), 0);
  startThread();
  ASSERT_TRUE(await([&] { return count("error: Cannot open " + where + ", error 2 -") >= 2; }));
  EXPECT_EQ(w.proc.running, 1);
  stop();
}

}  // namespace

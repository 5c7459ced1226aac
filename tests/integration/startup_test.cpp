// The controller's start-up and shutdown on the bench platform, with a fast
// clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/controller.h"
#include "app/mailbox.h"
#include "core/works.h"
#include "display/display_fixture.h"
#include "display/font_table.h"
#include "display/text.h"
#include "platform/usb_bus.h"
#include "png_write.h"
#include "protection/errors.h"
#include "settings/setup_file.h"
#include "stand_in_services.h"
#include "support/await.h"
#include "support/test_root.h"
#include "usb_receiver.h"

namespace {

using namespace std::chrono_literals;

// Fast enough for a quick start-up (about 0.2 s), slow enough that the
// countdown thread runs before the entry point ends the countdown.
constexpr double kSpeed = 100.0;

std::string valueIn(const std::string& file, const std::string& key) {
  std::istringstream in(file);
  std::string l;
  while (std::getline(in, l))
    if (l.rfind(key + ": ", 0) == 0) return l.substr(key.size() + 2);
  return "<missing>";
}

// Runs the controller on its own thread until stop().
class RunningController {
 public:
  explicit RunningController(testing_support::TestRoot& root) : root_(root) {
    thread_ = std::thread([this] { RunController(*works); });
  }
  ~RunningController() { stop(); }

  // Waits until the trace holds `text`.
  bool awaitTrace(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (root_.platform().traceText().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  void stop() {
    if (!thread_.joinable()) return;
    awaitTrace("Time Loading");
    works->proc.running = 0;
    thread_.join();
  }

  std::unique_ptr<Works> works = std::make_unique<Works>(sim::StandInServices());

 private:
  testing_support::TestRoot& root_;
  std::thread thread_;
};

TEST(Startup, RunsTheSequenceInOrderAndShutsDown) {
  testing_support::TestRoot root(kSpeed);
  root.write(kSetupPath,
             "EnableLinear: 0\nEnableGPIO: 0\nEnableTime: 0\nWebSocket: 0\nSerPort: /dev/ttyS3\n");
  {
    RunningController c(root);
    // A stop ends start-up's waits: stop only once the countdown has drawn
    // its second frame.
    ASSERT_TRUE(c.awaitTrace("Time Loading ... 9.."));
    c.stop();
    EXPECT_EQ(c.works->remote.RemoteBlocked, 0);
    EXPECT_EQ(c.works->remote.remoteMode, 0);
    EXPECT_EQ(c.works->proc.loadDone, 1);
    // The port error names the transceiver port of the setup file.
    EXPECT_STREQ(c.works->errors.ErrDesc[kErrSerPortOpen].line1, "Error Open");
    EXPECT_STREQ(c.works->errors.ErrDesc[kErrSerPortOpen].line2, "/dev/ttyS3");
  }
  std::string t = root.platform().traceText();
  const char* order[] = {
      "START Main ----------------------------------------------------------------\n",
      "RIX OLM version 01.034\n",
      "ModeWorkIdx ",
      "Time Loading ...10..\n",
      "Time Loading ... 9..\n",
      "Close..\n",
      "Closed!\n"};
  size_t at = 0;
  for (const char* line : order) {
    size_t found = t.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
    at = found;
  }
  // With every remote flag off there is no probe.
  EXPECT_EQ(t.find("REMOTE STOP"), std::string::npos);
}

// The shutdown joins, in its order, the threads whose flags are on, and
// only those: here the amplifier link, but no front panel.
TEST(Startup, ShutdownJoinsTheThreadsThatRun) {
  testing_support::TestRoot root(kSpeed);
  root.write(kSetupPath, "EnableLinear: 1\nEnableGPIO: 0\nEnableKeyb: 0\nWebSocket: 0\n");
  {
    RunningController c(root);
    c.stop();
  }
  std::vector<std::string> log = root.platform().logLines();
  auto at = [&log](const std::string& line) {
    return std::find(log.begin(), log.end(), "info: " + line) - log.begin();
  };
  long n = static_cast<long>(log.size());
  EXPECT_LT(at("Vurorerazidi operations end"), n);
  EXPECT_LT(at("Vurorerazidi operations end"), at("Vurorerazidi joined Linear end"));
  EXPECT_LT(at("Vurorerazidi joined Linear end"), n);
  EXPECT_EQ(at("Vurorerazidi joined GPIO end"), n);
  EXPECT_EQ(at("Vurorerazidi joined Key end"), n);
}

TEST(Startup, FailedRemoteProbeSwitchesRemoteOff) {
  testing_support::TestRoot root(kSpeed);
  root.write(kSetupPath, "EnableLinear: 0\nEnableGPIO: 0\nEnableCAT: 1\nEnableRead: 1\n");
  RunningController c(root);
  ASSERT_TRUE(c.awaitTrace("REMOTE STOP"));
  ASSERT_TRUE(testing_support::awaitCondition([&c] { return c.works->remote.RemoteBlocked == 1; },
                                              std::chrono::seconds(30)));
  c.stop();
  EXPECT_EQ(c.works->remote.RemoteBlocked, 1);
  EXPECT_EQ(c.works->remote.remoteMode, 1);
  std::string saved = root.read(kSetupPath);
  for (const char* key : {"EnableWrite", "EnableRead", "EnableCAT", "EnableFFT"})
    EXPECT_EQ(valueIn(saved, key), "0") << key;
}

// A transceiver on USB whose CAT port answers "DT001;" and whose audio device
// is listed: remote operation may start.
TEST(Startup, RemoteProbeFindsTheTransceiver) {
  testing_support::TestRoot root(kSpeed);
  root.write(kSetupPath, "EnableLinear: 0\nEnableGPIO: 0\nEnableCAT: 1\n");
  root.platform().setUsbDevices({{0x0483, 0x5740}});
  // The spectrum receiver the remote start also starts: without one the
  // stream ends and blocks remote operation.
  sim::UsbReceiver receiver;
  plat::installUsbBus(&receiver);
  struct Uninstall {
    ~Uninstall() { plat::installUsbBus(nullptr); }
  } uninstall;
  root.platform().answer("lsusb|grep 0d8c:01af", [](const std::string&) {
    return plat::ShellResult{0, "1\n"};
  });
  root.platform().answer("lsusb | grep 0d8c", [](const std::string&) {
    return plat::ShellResult{0, "Bus 001 Device 004: ID 0d8c:01af C-Media\n"};
  });

  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(symlink(ttyname(slave), root.path("/dev/ttyUSB0").c_str()), 0);
  // A port that answers something else is closed and the next one is tried.
  int otherMaster = -1, otherSlave = -1;
  ASSERT_EQ(openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(symlink(ttyname(otherSlave), root.path("/dev/ttyUSB1").c_str()), 0);

  std::atomic<bool> done{false};
  auto serve = [&done](int fd, const char* reply) {
    std::string got;
    while (!done) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char c;
      if (read(fd, &c, 1) != 1) continue;
      got += c;
      if (got.size() >= 3 && got.compare(got.size() - 3, 3, "DT;") == 0)
        if (write(fd, reply, 6) != 6) return;
    }
  };
  std::thread rix(serve, master, "DT001;");
  std::thread other(serve, otherMaster, "DT002;");

  {
    RunningController c(root);
    ASSERT_TRUE(c.awaitTrace("Remote GO!\n"));
    // The remote start runs the CAT relay, which searches again and holds
    // the transceiver's port until the shutdown lets it go.
    ASSERT_TRUE(
        testing_support::awaitCondition([&] { return root.logged("OK works->catFD="); }, 30s));
    EXPECT_GT(c.works->trx.catFD, 0);
    c.stop();
    EXPECT_EQ(c.works->remote.RemoteBlocked, 0);
    EXPECT_EQ(c.works->trx.catFD, 0);
  }
  done = true;
  rix.join();
  other.join();
  std::string t = root.platform().traceText();
  // The highest-numbered port is asked first.
  EXPECT_LT(t.find("Opened " + root.path("/dev/ttyUSB1")),
            t.find("Opened " + root.path("/dev/ttyUSB0")));
  EXPECT_EQ(valueIn(root.read(kSetupPath), "EnableCAT"), "1");
  for (int fd : {master, slave, otherMaster, otherSlave}) close(fd);
}

// What start-up leaves on the screen and what the shutdown shows: the menu
// background, then the start picture with the closing message over it.
TEST(Startup, ScreensOfStartAndShutdown) {
  testing_support::TestRoot root(kSpeed);
  root.write(kSetupPath, "EnableLinear: 0\nEnableGPIO: 0\nEnableTime: 0\nWebSocket: 0\n");
  std::filesystem::create_directories(std::filesystem::path(root.path(kDejaVuSans)).parent_path());
  std::filesystem::copy_file(kDejaVuSans, root.path(kDejaVuSans));
  display_test::Display display;

  // Each picture one colour over the whole screen.
  struct Picture {
    const char* name;
    uint8_t r, g, b;
  } pictures[] = {{"start", 10, 20, 30}, {"start120", 200, 0, 0}, {"statusB", 0, 90, 40}};
  for (const Picture& p : pictures) {
    std::vector<uint8_t> raw;
    for (int i = 0; i < 800 * 480; ++i) raw.insert(raw.end(), {p.r, p.g, p.b, 255});
    ASSERT_TRUE(sim::WriteFile(root.path(std::string("/pictures/") + p.name + ".png"),
                               sim::EncodePng(800, 480, 6, 8, raw, 1)));
  }
  auto frameOf = [](const Picture& p) {
    std::vector<uint8_t> f;
    for (int i = 0; i < 800 * 480; ++i) f.insert(f.end(), {p.b, p.g, p.r, 0});
    return f;
  };
  const std::vector<uint8_t> menu = frameOf(pictures[2]);

  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(root.path("/pictures").c_str()), 0);
  std::vector<uint8_t> closing;
  {
    RunningController c(root);
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (display.device().lastFrame() != menu && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(display.device().lastFrame() == menu) << "no menu background after start-up";
    c.stop();
    // The closing message in slot 9, white, at 330, 400 over the start picture.
    closing = frameOf(pictures[0]);
    FrameBuffer fb;
    fb.width = 800;
    fb.height = 480;
    fb.pixelSize = 4;
    fb.lineSize = 3200;
    fb.memSize = 3200 * 480;
    fb.work = closing.data();
    ASSERT_EQ(fonts::fontSize[9], 30);
    putString(9, 330, 400, "Error! Close Program! Restart hw.", 255, 255, 255, &fb);
  }
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
  EXPECT_NE(closing, frameOf(pictures[0]));
  EXPECT_TRUE(display.device().lastFrame() == closing) << "the closing frame differs";
}

// The front panel at start-up: the GPIO thread serves the mailbox, so both
// start-up commands reach the front-panel controller twice each, and the
// status byte it answers is reported.
TEST(Startup, FrontPanelCommandsAtStartUp) {
  testing_support::TestRoot root(kSpeed);
  root.write(kSetupPath,
             "EnableLinear: 0\nEnableGPIO: 1\nEnableKeyb: 0\nEnableTime: 0\nWebSocket: 0\n");
  root.gpio().setStatus(0x5A);
  {
    RunningController c(root);
    const std::string stato = "CmandoTinyconAttesaStato stato: ...5a\n";
    ASSERT_TRUE(c.awaitTrace(stato));
    auto twice = [&] {
      std::string t = root.platform().traceText();
      size_t first = t.find(stato);
      return first != std::string::npos && t.find(stato, first + 1) != std::string::npos;
    };
    EXPECT_TRUE(testing_support::awaitCondition(twice, 60s));
    c.stop();
    EXPECT_EQ(c.works->proc.tinyStatus, 0x5A);
    EXPECT_EQ(c.works->proc.tinyCmd, 0);
  }
  std::vector<uint8_t> sent;
  for (uint8_t cmd : root.gpio().commands())
    if ((cmd & 0xF0) != 0xD0) sent.push_back(cmd);
  EXPECT_EQ(sent, (std::vector<uint8_t>{0xC5, 0xC5, 0xB5, 0xB5}));
  EXPECT_EQ(root.gpio().framingErrors(), 0);
  for (const char* line : {"info: GPIO operations start", "info: GPIO loop start",
                           "info: GPIO operations end", "info: Vurorerazidi joined GPIO end"})
    EXPECT_TRUE(root.logged(line, true)) << line;
}

// Without the GPIO thread nobody would take a command: the mailbox does not
// wait for one.
TEST(Startup, MailboxWithoutTheGpioThread) {
  testing_support::TestRoot root(kSpeed);
  auto works = std::make_unique<Works>(sim::StandInServices());
  InitGlobalVar(*works);
  CmandoTinyconAttesaStato(*works, 197);
  CmandoTiny(*works, 0x95);
  EXPECT_EQ(works->proc.tinyCmd, 0);
  EXPECT_FALSE(root.traced("CmandoTinyconAttesaStato"));
}

}  // namespace

// The remote CAT relay over pseudo-terminals: the port search after the
// start delay, every CAT line to the remote frame sender, the stop.
#include "links/cat_relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cat_port.h"
#include "core/defaults.h"
#include "core/works.h"
#include "protection/errors.h"
#include "support/await.h"
#include "support/fresh_works.h"

namespace {

using namespace std::chrono_literals;
using sim::CatPortKind;
using sim::CatPortSimulator;
using testing_support::awaitCondition;

// What the remote frame sender was handed.
std::mutex framesMutex;
std::vector<std::string> frames;

void recordFrame(Works&, const char* text, int count) {
  std::lock_guard<std::mutex> lock(framesMutex);
  frames.emplace_back(text, static_cast<size_t>(count));
}

std::vector<std::string> framesSoFar() {
  std::lock_guard<std::mutex> lock(framesMutex);
  return frames;
}

class CatRelay : public testing_support::FreshWorks, public testing::Test {
 protected:
  CatRelay() {
    {
      std::lock_guard<std::mutex> lock(framesMutex);
      frames.clear();
    }
    w.services.sendWebSockCatFrame = recordFrame;
    w.setup->EnableCAT = '1';
    copyText(w.setup->CatPort, kDefaultCatPort);
    w.errors.ErrInhibit = 0;
  }
  ~CatRelay() override {
    w.proc.running = 0;
    if (relay_.joinable()) relay_.join();
  }
  void plugTransceiver() {
    port = std::make_unique<CatPortSimulator>(CatPortKind::kTransceiver);
    ASSERT_TRUE(port->start());
    ASSERT_TRUE(port->linkAt(root.path("/dev/ttyUSB0")));
  }
  void start() {
    relay_ = std::thread([this] { Cat(w); });
  }
  // Waits for the relay thread to end.
  bool ended() {
    if (!awaitCondition([&] { return w.setup->EnableCAT == '0'; }, 30s)) return false;
    relay_.join();
    return true;
  }
  void expectStopped() {
    EXPECT_EQ(w.trx.catFD, 0);
    EXPECT_EQ(w.cat.status_cat, 0);
    EXPECT_EQ(w.remote.RemoteBlocked, 1);
    EXPECT_EQ(static_cast<char>(w.setup->EnableCAT), '0');
    EXPECT_TRUE(ExistError(w, kErrRemoteCat));
  }

  std::unique_ptr<CatPortSimulator> port;

 private:
  std::thread relay_;
};

TEST_F(CatRelay, RelaysEveryLineAndNothingOverLong) {
  plugTransceiver();
  start();
  ASSERT_TRUE(awaitCondition([&] { return w.cat.status_cat == 1; }, 30s));
  EXPECT_TRUE(logged(
      "info: OK works->catFD=" + std::to_string(w.trx.catFD.load()) + " (/dev/ZARNCAT)", true));
  // The remote client's "FA;" goes out on catFD; the answer comes back.
  ASSERT_EQ(write(w.trx.catFD, "FA;", 3), 3);
  ASSERT_TRUE(awaitCondition([] { return framesSoFar().size() >= 1; }, 30s));
  EXPECT_EQ(framesSoFar()[0], "FA00014070000;");

  // A burst of two lines, one cut in two writes, then a reply of 250 bytes
  // without ';' (and its tail), then one more line.
  port->send("IF00014070000;MD");
  port->send("2;");
  port->send(std::string(250, 'Z') + "ZZ;");
  port->send("ID019;");
  ASSERT_TRUE(awaitCondition([] { return framesSoFar().size() >= 4; }, 30s));
  EXPECT_EQ(framesSoFar(),
            (std::vector<std::string>{"FA00014070000;", "IF00014070000;", "MD2;", "ID019;"}));

  // The remote stop: the flag drops, the relay lets the port go.
  w.setup->EnableCAT = '0';
  ASSERT_TRUE(ended());
  expectStopped();
}

TEST_F(CatRelay, APortThatGoesAwayEndsTheRelay) {
  plugTransceiver();
  start();
  ASSERT_TRUE(awaitCondition([&] { return w.cat.status_cat == 1; }, 30s));
  port->hangUp();
  ASSERT_TRUE(ended());
  expectStopped();
  EXPECT_TRUE(logged("error: CAT port read error"));
}

TEST_F(CatRelay, NoTransceiverPortEndsTheRelay) {
  port = std::make_unique<CatPortSimulator>(CatPortKind::kOtherDevice);
  ASSERT_TRUE(port->start());
  ASSERT_TRUE(port->linkAt(root.path("/dev/ttyUSB0")));
  start();
  ASSERT_TRUE(ended());
  expectStopped();
  EXPECT_TRUE(logged("error: Unable to open device /dev/ZARNCAT", true));
  EXPECT_TRUE(framesSoFar().empty());
}

// Stopped during the start delay: no search, no error, the remote left
// as it was.
TEST(CatRelayStart, StoppedBeforeTheSearch) {
  testing_support::FreshWorks f(1.0);  // the delay lasts its full 3 s
  CatPortSimulator port(CatPortKind::kTransceiver);
  ASSERT_TRUE(port.start());
  ASSERT_TRUE(port.linkAt(f.root.path("/dev/ttyUSB0")));
  f.w.setup->EnableCAT = '1';
  f.w.errors.ErrInhibit = 0;
  std::thread relay([&] { Cat(f.w); });
  f.w.setup->EnableCAT = '0';
  relay.join();
  EXPECT_TRUE(port.commands().empty());
  EXPECT_EQ(f.w.trx.catFD, 0);
  EXPECT_EQ(f.w.remote.RemoteBlocked, 0);
  EXPECT_FALSE(ExistError(f.w, kErrRemoteCat));
}

// The server's ExitCAT and the relay's own close the port once.
TEST_F(CatRelay, ExitCATClosesThePortOnce) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  w.trx.catFD = pipeFds[0];
  w.cat.status_cat = 1;
  ExitCAT(w);
  EXPECT_EQ(fcntl(pipeFds[0], F_GETFD), -1);
  // The descriptor number is taken again by something else; a second stop
  // must not close it.
  int again = dup2(pipeFds[1], pipeFds[0]);
  ASSERT_EQ(again, pipeFds[0]);
  ExitCAT(w);
  EXPECT_NE(fcntl(again, F_GETFD), -1);
  expectStopped();
  close(again);
  close(pipeFds[1]);
}

}  // namespace

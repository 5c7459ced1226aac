// The desk's server under the load of a page left open and of clients that
// misbehave: a kept-alive connection serves request after request and
// costs nothing while it idles; a huge header block, clients that send a
// byte at a time and a burst of connections are answered or refused while
// the page keeps working.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include <dirent.h>

#include "support/desk_client.h"
#include "support/raw_http.h"

namespace {

using json = nlohmann::json;
using testing_support::GetRequest;
using testing_support::RawHttp;
using namespace std::chrono_literals;

class DeskLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desk_.start()) << desk_.log();
    // The screen has a picture to give.
    ASSERT_TRUE(desk_.awaitState([](const json& s) { return s["picture"] >= 1; }));
  }

  // The page's own requests: its state, its files and the screen.
  void expectThePageWorks() {
    for (const char* path : {"/api/state", "/", "/screen.png"}) {
      auto res = desk_.get(path);
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 200) << path;
    }
  }

  // Wake-ups so far of the desk server's threads (the sampler aside).
  uint64_t deskServerWakeUps() {
    const std::string task = "/proc/" + std::to_string(desk_.bench().pid()) + "/task";
    uint64_t total = 0;
    DIR* dir = opendir(task.c_str());
    if (dir == nullptr) return 0;
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(task + "/" + e->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind("desk-", 0) != 0 || name == "desk-sampler") continue;
      std::ifstream status(task + "/" + e->d_name + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.find("ctxt_switches:") != std::string::npos)
          total += std::stoull(line.substr(line.find(':') + 1));
      }
    }
    closedir(dir);
    return total;
  }

  testing_support::DeskBench desk_;
};

TEST_F(DeskLoadTest, AKeptAliveConnectionServesRequestAfterRequestAndIdlesQuietly) {
  RawHttp page(desk_.port());
  ASSERT_TRUE(page.connected());
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(page.send(GetRequest("/api/state"))) << i;
    RawHttp::Response r = page.read();
    ASSERT_EQ(r.status, 200) << i;
    EXPECT_EQ(r.head.find("Connection: close"), std::string::npos) << i << r.head;
  }
  // Left open between two requests, the connection wakes no thread of the
  // server (the library polled it about 90 times a second); the sampler and
  // the controller go on as ever.
  const uint64_t before = deskServerWakeUps();
  std::this_thread::sleep_for(1s);
  EXPECT_LT(deskServerWakeUps() - before, 10u);
  ASSERT_TRUE(page.send(GetRequest("/api/state")));
  EXPECT_EQ(page.read().status, 200);
}

TEST_F(DeskLoadTest, AHugeHeaderBlockIsRefusedAndClosed) {
  RawHttp hostile(desk_.port());
  ASSERT_TRUE(hostile.connected());
  std::string request = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (int i = 0; i < 20000; ++i) request += "X-Filler-" + std::to_string(i) + ": 0123456789\r\n";
  request += "\r\n";
  // The server stops reading long before the end: the rest goes from a
  // thread of its own.
  std::thread sender([&] { hostile.send(request); });
  RawHttp::Response r = hostile.read();
  EXPECT_EQ(r.status, 431) << r.head;
  EXPECT_TRUE(hostile.closesWithin());
  sender.join();
  expectThePageWorks();
}

TEST_F(DeskLoadTest, ClientsSendingAByteAtATimeLeaveThePageItsWorkers) {
  // More slow clients than the server has workers, each holding a request
  // that never ends and sending one more byte every few hundred
  // milliseconds.
  std::vector<std::unique_ptr<RawHttp>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawHttp>(desk_.port()));
    ASSERT_TRUE(slow.back()->connected());
    ASSERT_TRUE(slow.back()->send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
  }
  std::atomic<bool> done{false};
  std::thread drip([&] {
    while (!done) {
      for (auto& s : slow) s->send("x");
      std::this_thread::sleep_for(200ms);
    }
  });
  expectThePageWorks();
  done = true;
  drip.join();
  // A request that does not arrive in full in time is told so.
  RawHttp::Response late = slow.front()->read(30s);
  EXPECT_EQ(late.status, 408) << late.head;
  EXPECT_TRUE(slow.front()->closesWithin());
}

TEST_F(DeskLoadTest, ABurstOfConnectionsIsAnsweredOrRefusedWhileThePageWorks) {
  constexpr int kBurst = 200;
  std::vector<std::unique_ptr<RawHttp>> burst;
  for (int i = 0; i < kBurst; ++i) burst.push_back(std::make_unique<RawHttp>(desk_.port()));
  for (auto& b : burst) {
    ASSERT_TRUE(b->connected());
    ASSERT_TRUE(b->send(GetRequest("/api/state")));
  }
  expectThePageWorks();
  int answered = 0;
  for (int i = 0; i < kBurst; ++i) {
    RawHttp::Response r = burst[i]->read();
    EXPECT_TRUE(r.status == 200 || r.status == 503) << i << " " << r.head;
    answered += r.status == 200 ? 1 : 0;
    // The backlog took every connection at once: none waited for its
    // handshake or its request to be sent again.
    EXPECT_EQ(burst[i]->retransmissions(), 0u) << i;
  }
  EXPECT_EQ(answered, kBurst);
}

TEST(DeskControlTest, AControlRefusedForAMissingPeerChangesNothing) {
  // The board and the data link's transceiver are left to outside
  // programs; the FT-817 is simulated.
  testing_support::DeskBench desk;
  ASSERT_TRUE(desk.start({"--no-sim", "transceiver", "--no-sim", "board"})) << desk.log();
  const json before = desk.state();
  ASSERT_TRUE(before.contains("ft817_hz")) << before.dump();
  // The dial could move, the carrier has no board to feed: refused whole.
  auto res = desk.post("/api/transceiver", R"({"frequency_hz": 7100000, "drive_w": 5})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503) << res->body;
  EXPECT_NE(res->body.find("board"), std::string::npos) << res->body;
  const json after = desk.state();
  EXPECT_EQ(after["ft817_hz"], before["ft817_hz"]);
  EXPECT_EQ(after["drive"], before["drive"]);
}

}  // namespace

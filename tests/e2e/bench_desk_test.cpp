// The desk's API on the running bench, as a script or the desk page uses
// it: every control reaches its simulated peer, bad input is refused
// whole, the screen is encoded only for a watcher, and the server keeps to
// loopback and to a bounded number of watching pages.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>

#include "screen_server.h"
#include "support/await.h"
#include "support/desk_client.h"

namespace {

using json = nlohmann::json;
using testing_support::awaitCondition;
using namespace std::chrono_literals;

class DeskTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desk_.start()) << desk_.log();
    port_ = desk_.port();
  }

  json state() { return desk_.state(); }
  // Waits until `check` holds for the state.
  bool awaitState(const std::function<bool(const json&)>& check) { return desk_.awaitState(check); }
  httplib::Result post(const std::string& path, const std::string& body) {
    return desk_.post(path, body);
  }

  testing_support::DeskBench desk_;
  int port_ = 0;
};

TEST_F(DeskTest, RefusesBadInputWholeAndChangesNothing) {
  struct Case {
    const char* path;
    std::string body;
    int status;
    const char* says;  // part of the message
  };
  const Case cases[] = {
      {"/api/transceiver", R"({"frequency_hz": -1})", 400, "frequency_hz"},
      {"/api/transceiver", R"({"frequency_hz": 7100000.5})", 400, "frequency_hz"},
      {"/api/transceiver", R"({"frequency_hz": 7100000, "drive_w": 10000})", 400, "drive_w"},
      {"/api/transceiver", R"({"transmit": "yes"})", 400, "transmit"},
      {"/api/transceiver", R"({"frequency_hz": 7100000, "volume": 3})", 400, "unknown control"},
      {"/api/transceiver", "not json", 400, "JSON object"},
      {"/api/transceiver", "[7100000]", 400, "JSON object"},
      {"/api/transceiver", "{}", 400, "no control"},
      {"/api/antenna", R"({"r_ohm": NaN, "x_ohm": 0})", 400, "JSON object"},
      {"/api/antenna", R"({"r_ohm": "NaN", "x_ohm": 0})", 400, "r_ohm"},
      {"/api/antenna", R"({"r_ohm": 1e999, "x_ohm": 0})", 400, ""},
      {"/api/antenna", R"({"r_ohm": -5, "x_ohm": 0})", 400, "r_ohm"},
      {"/api/antenna", R"({"r_ohm": 50})", 400, "x_ohm"},
      {"/api/antenna", R"({"name": "yagi"})", 400, "dipole40"},
      {"/api/antenna", R"({"name": "dipole40", "r_ohm": 50, "x_ohm": 0})", 400, "either"},
      {"/api/buttons/7", R"({"hold_ms": 100})", 404, "1 to 6"},
      {"/api/buttons/1", R"({"hold_ms": 0})", 400, "hold_ms"},
      {"/api/buttons/1", R"({"hold_ms": 100, "pressed": true})", 400, "either"},
      {"/api/keyboard", R"({"key": "F5"})", 400, "PrintScreen"},
      {"/api/board", R"({"alarm": 256})", 400, "alarm"},
      {"/api/board", R"({"silence": 0})", 400, "silence"},
      {"/api/board", R"({"refuse": 2, "refusal": "x"})", 400, "refusal"},
      {"/api/heat", R"({"cpu_c": 60, "ambient_c": 1000})", 400, "ambient_c"},
      {"/api/network", R"({"connection": "a\nb"})", 400, "connection"},
      {"/api/network", R"({"connection": ""})", 400, "connection"},
      {"/api/usb_receiver", R"({"carrier_hz": 90000, "carrier_dbfs": -50})", 400, "carrier_hz"},
      {"/api/usb_receiver", R"({"carrier_hz": 1000})", 400, "both"},
      {"/api/usb_receiver", R"({"fail": "melted"})", 400, "timed_out"},
      {"/api/usb_receiver", R"({"count": 3})", 400, "count"},
      {"/api/sunspots", R"({"number": 100})", 404, "no control"},
  };
  const json before = state();
  ASSERT_FALSE(before.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    auto res = post(c.path, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    json reply = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(reply.contains("error")) << res->body;
    EXPECT_NE(reply["error"].get<std::string>().find(c.says), std::string::npos) << res->body;
  }
  // A body far beyond any control's size is not even read.
  auto huge = post("/api/network", std::string(200 * 1024, ' '));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);

  const json after = state();
  for (const char* key : {"transceiver", "antenna", "network", "heat", "drive"})
    EXPECT_EQ(after[key], before[key]) << key;
  EXPECT_EQ(after["usb_receiver"]["carriers"], before["usb_receiver"]["carriers"]);
  EXPECT_EQ(after["board"]["alarm"], 0);
}

TEST_F(DeskTest, EveryControlReachesItsPeer) {
  struct Case {
    const char* path;
    const char* body;
    std::function<bool(const json&)> shows;
  };
  const Case cases[] = {
      // The controller follows the transceiver's dial (work mode 1).
      {"/api/transceiver", R"({"frequency_hz": 7100000})",
       [](const json& s) {
         return s["transceiver"]["frequency_hz"] == 7100000 && s["frequency_hz"] == 7100000;
       }},
      {"/api/antenna", R"({"name": "dipole40"})",
       [](const json& s) { return s["antenna"] == "dipole40"; }},
      {"/api/antenna", R"({"r_ohm": 50, "x_ohm": -20})",
       [](const json& s) { return s["antenna"] == "50-20j ohm"; }},
      // The controller reads the processor temperature through "my_temp".
      {"/api/heat", R"({"cpu_c": 71})",
       [](const json& s) { return s["heat"]["cpu_c"] == 71 && s["cpu_c"] == 71; }},
      {"/api/network", R"({"connection": "LAN 10.1.2.3", "offer": "01.035 001.002"})",
       [](const json& s) {
         return s["network"]["connection"] == "LAN 10.1.2.3" &&
                s["network"]["offer"] == "01.035 001.002";
       }},
      // Keyed, the carrier reaches the board and the controller measures it.
      {"/api/transceiver", R"({"drive_w": 5, "transmit": true})",
       [](const json& s) {
         return s["transceiver"]["transmit"] == true && s["board"]["drive_w"] == 5.0 &&
                s["fwd_w"].get<double>() > 1.0;
       }},
      {"/api/transceiver", R"({"transmit": false})",
       [](const json& s) { return s["board"]["drive_w"] == 0.0 && s["fwd_w"] == 0.0; }},
      // The USB receiver takes another carrier.
      {"/api/usb_receiver", R"({"carrier_hz": -5000, "carrier_dbfs": -60})",
       [](const json& s) {
         const json& c = s["usb_receiver"]["carriers"];
         return c.size() == 4 && c[3]["hz"] == -5000.0 && c[3]["dbfs"] == -60.0;
       }},
      // A forward-power alarm of the board lands in the controller's list.
      {"/api/board", R"({"alarm": 4})",
       [](const json& s) { return !s["errors"].empty() && !s["error_list"].empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    auto res = post(c.path, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    json last;
    EXPECT_TRUE(awaitState([&](const json& s) {
      last = s;
      return c.shows(s);
    })) << last.dump();
  }
}

TEST_F(DeskTest, ButtonFourOnTheMainScreenOpensTheTunerMenu) {
  // The buttons act once the start-up countdown is over.
  ASSERT_TRUE(awaitState([](const json& s) { return s["screen"] == 0 && s["starting"] == false; }));
  auto res = post("/api/buttons/4", R"({"hold_ms": 100})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_TRUE(awaitState([](const json& s) { return s["screen"] == 3; })) << state().dump();
}

TEST_F(DeskTest, EncodesThePictureOnlyForAWatcher) {
  // Pictures come and go while no one watches: none is encoded.
  ASSERT_TRUE(awaitState([](const json& s) { return s["picture"] >= 5; }));
  EXPECT_EQ(state()["pngs_encoded"], 0);
  // Asked for again and again, each picture is encoded once.
  std::set<std::string> pictures;
  for (int i = 0; i < 20; ++i) {
    auto res = desk_.get("/screen.png");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    pictures.insert(res->get_header_value("X-Picture"));
  }
  const uint64_t encoded = state()["pngs_encoded"];
  EXPECT_GE(encoded, 1u);
  EXPECT_LE(encoded, pictures.size());
}

// A connection to the bench that asks for the event stream and reads the
// status line.
class Watcher {
 public:
  Watcher(const char* address, int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (!connected_) return;
    timeval tv{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::string request = "GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n";
    connected_ = write(fd_, request.data(), request.size()) == ssize_t(request.size());
  }
  ~Watcher() { close(fd_); }
  bool connected() const { return connected_; }
  // Reads until `text` has come, or the stream ends or stalls.
  bool readUntil(const std::string& text) {
    char buf[512];
    while (seen_.find(text) == std::string::npos) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, size_t(n));
    }
    return true;
  }
  const std::string& seen() const { return seen_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string seen_;
};

TEST_F(DeskTest, AnnouncesPicturesToABoundedNumberOfPagesOnLoopbackOnly) {
  std::vector<std::unique_ptr<Watcher>> watchers;
  for (int i = 0; i < sim::ScreenServer::kMaxWatchers; ++i) {
    watchers.push_back(std::make_unique<Watcher>("127.0.0.1", port_));
    ASSERT_TRUE(watchers.back()->readUntil("\r\n\r\n")) << i;
    EXPECT_NE(watchers.back()->seen().find(" 200 "), std::string::npos) << watchers.back()->seen();
  }
  EXPECT_TRUE(watchers.front()->readUntil("event: picture\ndata: "));
  // One page too many is told so.
  Watcher extra("127.0.0.1", port_);
  ASSERT_TRUE(extra.readUntil("\r\n\r\n"));
  EXPECT_NE(extra.seen().find(" 503 "), std::string::npos) << extra.seen();
  // A page that closes makes room for the next.
  watchers.pop_back();
  EXPECT_TRUE(awaitCondition(
      [&] {
        Watcher again("127.0.0.1", port_);
        return again.readUntil("\r\n\r\n") && again.seen().find(" 200 ") != std::string::npos;
      },
      60s));
  // Other loopback addresses of the machine get no answer.
  Watcher elsewhere("127.0.0.2", port_);
  EXPECT_FALSE(elsewhere.connected());
}

}  // namespace

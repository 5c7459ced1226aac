// The bench's USB I/Q receiver under the running controller: the remote
// start opens it and keeps its stream going; failed transfers from the desk
// and an unplugged receiver end the stream with error 5.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/desk_client.h"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

class BenchUsbReceiver : public testing::Test {
 protected:
  void SetUp() override {
    // The remote group on: the start-up's remote probe starts RIXRead.
    desk_.root().write("/opt/set/setup.txt", "EnableFFT: 1\n");
    ASSERT_TRUE(desk_.start({}, 20.0)) << desk_.log();
    json last;
    ASSERT_TRUE(desk_.awaitState(
        [&](const json& s) {
          last = s;
          return s["usb_receiver"]["streaming"] == true && s["usb_receiver"]["completed"] > 20;
        },
        60s, &last))
        << last.dump() << desk_.log();
  }

  static bool errorFive(const json& s) {
    for (const json& e : s["errors"])
      if (e == 5) return true;
    return false;
  }

  // The stream ended through the receiver's exit: error 5 listed, nothing
  // in flight, the receiver closed.
  void expectStopped(const char* logLine) {
    json last;
    EXPECT_TRUE(desk_.awaitState(
        [&](const json& s) {
          last = s;
          return errorFive(s) && s["usb_receiver"]["in_flight"] == 0 &&
                 s["usb_receiver"]["streaming"] == false;
        },
        60s, &last))
        << last.dump();
    const std::string log = desk_.root().read("/var/log/hfamp.log");
    EXPECT_NE(log.find(logLine), std::string::npos) << logLine;
    EXPECT_NE(log.find("info: error 5 raised"), std::string::npos);
  }

  testing_support::DeskBench desk_;
};

TEST_F(BenchUsbReceiver, ElevenStalledTransfersStopTheStream) {
  // Ten are forgiven by the next good transfer.
  auto res = desk_.post("/api/usb_receiver", R"({"fail": "timed_out", "count": 10})");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  json last;
  ASSERT_TRUE(desk_.awaitState(
      [&](const json& s) {
        last = s;
        return s["usb_receiver"]["failed"] == 10 && s["usb_receiver"]["faults_pending"] == 0 &&
               s["usb_receiver"]["err_counter"] == 0;
      },
      60s, &last))
      << last.dump();
  EXPECT_FALSE(errorFive(desk_.state()));

  res = desk_.post("/api/usb_receiver", R"({"fail": "stalled", "count": 11})");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  expectStopped("libusb_err_counter (11), rix_usb.cpp:");
}

TEST_F(BenchUsbReceiver, AnUnpluggedReceiverStopsTheStream) {
  auto res = desk_.post("/api/usb_receiver", R"({"plugged": false})");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body)["plugged"], false);
  expectStopped("libusb_submit_transfer failed (-4)  rix_usb.cpp:");
}

}  // namespace

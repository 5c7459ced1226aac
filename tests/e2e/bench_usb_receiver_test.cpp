// The bench's USB I/Q receiver under the running controller: the remote
// start opens it and keeps its stream going; failed transfers from the desk
// and an unplugged receiver end the stream with error 5.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "support/await.h"
#include "support/desk_client.h"
#include "support/remote_client.h"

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

// The remote operator's spectrum: "ZARNFT01" turns the receiver's spectra
// into 854-byte "SP" frames with the desk's carrier where it is, "ZARNFT02"
// into 1706-byte ones.
TEST(BenchUsbReceiverRemote, TheOperatorChoosesTheReceiversSpectrum) {
  testing_support::DeskBench desk;
  desk.root().write("/opt/set/setup.txt", "EnableFFT: 1\nTcpPort: 0\nPassphrase: e2e-Pass-9\n");
  ASSERT_TRUE(desk.start({}, 20.0)) << desk.log();
  json s;
  ASSERT_TRUE(desk.awaitState(
      [](const json& j) {
        return j["remote"]["port"] != 0 && j["usb_receiver"]["streaming"] == true;
      },
      60s, &s))
      << s.dump() << desk.log();
  // 18750 Hz above the tuned frequency: bin 200 of the 2048-point
  // transform, sent at (1224 - 170) / 2 = 527 of the narrow spectrum; the
  // strongest carrier on the bus.
  auto res = desk.post("/api/usb_receiver", R"({"carrier_hz": 18750, "carrier_dbfs": -30})");
  ASSERT_TRUE(res && res->status == 200);

  testing_support::RemoteClient client;
  ASSERT_TRUE(client.connect(s["remote"]["port"]));
  ASSERT_TRUE(client.handshake());
  ASSERT_TRUE(client.sendText("e2e-Pass-9"));

  // One whole spectrum from its frames: total length, offset, 512 bytes.
  auto spectrum = [&](size_t want) {
    std::string bytes;
    for (int frames = 0; frames < 400; ++frames) {
      testing_support::RemoteClient::Frame f;
      if (!client.readFrame("SP", f, 5000) || f.data.size() != 520) return std::string();
      auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(f.data[at])) << 24) | (uint32_t(uint8_t(f.data[at + 1])) << 16) |
               (uint32_t(uint8_t(f.data[at + 2])) << 8) | uint32_t(uint8_t(f.data[at + 3]));
      };
      const uint32_t total = be32(0), offset = be32(4);
      if (total != want) continue;
      if (offset == 0) bytes.clear();
      if (offset != bytes.size()) continue;
      bytes += f.data.substr(8, std::min<size_t>(512, total - offset));
      if (bytes.size() == total) return bytes;
    }
    return std::string();
  };
  auto peak = [](const std::string& b) {
    return std::max_element(b.begin(), b.end(),
                            [](char x, char y) { return uint8_t(x) < uint8_t(y); }) -
           b.begin();
  };

  ASSERT_TRUE(client.sendBinary("ST", "ZARNFT01"));
  std::string narrow = spectrum(854);
  ASSERT_EQ(narrow.size(), 854u);
  EXPECT_EQ(peak(narrow), 527);

  ASSERT_TRUE(client.sendBinary("ST", "ZARNFT02"));
  std::string wide = spectrum(1706);
  ASSERT_EQ(wide.size(), 1706u);
  // 46.875 Hz bins, odd ones sent: the carrier falls between 1053 and 1054.
  const auto widePeak = peak(wide);
  EXPECT_TRUE(widePeak == 1053 || widePeak == 1054) << widePeak;
}

}  // namespace

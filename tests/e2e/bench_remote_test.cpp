// Remote operation on the bench, as an operator's program meets it: the
// server on the setup's port (any free one here) on 127.0.0.1, the login,
// the status frames of the display loop, a command word reaching the
// amplifier line, and the desk's account of it all.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "support/await.h"
#include "support/desk_client.h"
#include "support/remote_client.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing_support::RemoteClient;

TEST(BenchRemote, LoginStatusFramesAndACommandWord) {
  testing_support::DeskBench desk;
  desk.root().write("/opt/set/setup.txt", "TcpPort: 0\nPassphrase: e2e-Pass-9\n");
  ASSERT_TRUE(desk.start()) << desk.log();
  json s;
  ASSERT_TRUE(desk.awaitState([](const json& j) { return j["remote"]["port"] != 0; }, 60s, &s))
      << s.dump() << desk.log();
  const int port = s["remote"]["port"];

  // A wrong pass phrase first: closed, nothing said, counted.
  RemoteClient client;
  ASSERT_TRUE(client.connect(port));
  ASSERT_TRUE(client.handshake());
  ASSERT_TRUE(client.sendText("e2e-Pass-8"));
  std::string said;
  EXPECT_TRUE(client.closedWithin(30000, &said));
  EXPECT_EQ(said, "");

  ASSERT_TRUE(desk.awaitReady()) << desk.log();
  ASSERT_TRUE(client.connect(port));
  ASSERT_TRUE(client.handshake());
  ASSERT_TRUE(client.sendText("e2e-Pass-9"));
  // The display loop's status text, 58 bytes, frame after frame.
  for (int i = 0; i < 5; ++i) {
    RemoteClient::Frame f;
    ASSERT_TRUE(client.readFrame("ST", f)) << i;
    EXPECT_EQ(f.data.size(), 58u);
    EXPECT_EQ(f.wire, 62u);
    ASSERT_TRUE(client.sendBinary("HB", "beat0000"));
  }

  // "ZARNAN2": the second antenna, on the amplifier line as "SA2;".
  ASSERT_TRUE(client.sendBinary("ST", "ZARNAN2"));
  bool seen = testing_support::awaitCondition(
      [&] {
        client.sendBinary("HB", "beat0001");
        RemoteClient::Frame f;
        client.readFrame("HB", f, 2000);
        auto res = desk.get("/api/transcript");
        return res && res->body.find("SA2;") != std::string::npos;
      },
      30s);
  EXPECT_TRUE(seen) << desk.log();

  ASSERT_TRUE(desk.awaitState(
      [](const json& j) {
        const json& r = j["remote"];
        return r["logged_in"] == true && r["client"] == "127.0.0.1" &&
               r["frames_in"].value("ST", 0) == 1 && r["frames_in"].value("HB", 0) >= 5 &&
               r["frames_out"].value("ST", 0) >= 5 && r["refused_logins"] == 1;
      },
      30s, &s))
      << s.dump();

  // The client goes: the desk shows nobody.
  client.close();
  EXPECT_TRUE(desk.awaitState(
      [](const json& j) {
        return j["remote"]["logged_in"] == false && j["remote"]["client"] == "";
      },
      30s, &s))
      << s.dump();
}

}  // namespace

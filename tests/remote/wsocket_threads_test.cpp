// The remote server thread on a loopback port, spoken to by the tests' own
// client: the handshake and its accept value, the login, the echoes, the
// CAT port, the silence rule, the spectrum, and what never reaches a log.
#include "remote/wsocket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/command_ring.h"
#include "core/works.h"
#include "remote/senders.h"
#include "support/await.h"
#include "support/fresh_works.h"
#include "support/remote_client.h"

namespace {

using namespace std::chrono_literals;
using testing_support::awaitCondition;
using testing_support::RemoteClient;

constexpr const char* kPass = "Tq7-remote-pass";

class RemoteServer : public testing_support::FreshWorks, public testing::Test {
 protected:
  RemoteServer() {
    w.remote.TcpPort = 0;  // any free port: the server tells which
    copyText(w.remote.Passphrase, kPass);
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, cat_), 0);
    fcntl(cat_[1], F_SETFL, O_NONBLOCK);
    w.trx.catFD = cat_[0];
    server_ = std::thread([this] { Wsocket(w); });
    EXPECT_TRUE(awaitCondition([&] { return w.remote.listenPort != 0; }, 10s));
  }
  ~RemoteServer() override {
    client.close();
    w.proc.running = 0;
    server_.join();
    close(cat_[0]);
    close(cat_[1]);
  }
  int port() { return w.remote.listenPort; }
  // What reached the CAT port so far.
  std::string catText() {
    char buf[256];
    ssize_t n;
    while ((n = read(cat_[1], buf, sizeof buf)) > 0) cat_seen_.append(buf, static_cast<size_t>(n));
    return cat_seen_;
  }
  void login() {
    ASSERT_TRUE(client.connect(port()));
    ASSERT_TRUE(client.handshake());
    ASSERT_TRUE(client.sendText(kPass));
    ASSERT_TRUE(awaitCondition([&] { return w.remote.wsConnected == 1; }, 10s));
  }
  // Whether the connection still answers a heartbeat.
  bool stillServed() {
    RemoteClient::Frame f;
    return client.sendBinary("HB", "keepgoin") && client.readFrame("HB", f, 5000);
  }

  RemoteClient client;

 private:
  int cat_[2] = {-1, -1};
  std::string cat_seen_;
  std::thread server_;
};

// RFC 6455's own example and keys whose digests hold zero bytes (first,
// middle, last), worked out apart from the server.
TEST_F(RemoteServer, AcceptValueCoversEveryDigestByte) {
  const struct {
    const char* key;
    const char* accept;
  } cases[] = {
      {"dGhlIHNhbXBsZSBub25jZQ==", "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="},
      {"aGZhbXAta2V5LTAwMDA5Mw==", "AIbM8K1RnRDVBH0/TMVq/rhKV58="},
      {"aGZhbXAta2V5LTAwMDI0MQ==", "JY41ANre1ldjANe6ITkRapxrMa8="},
      {"aGZhbXAta2V5LTAwMDQzMg==", "bqwXhEYJXDnhbzG+2lA90jx2wgA="},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(client.connect(port()));
    ASSERT_TRUE(client.sendRequest(c.key));
    EXPECT_EQ(client.readReply(),
              std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                          "Connection: Upgrade\r\nSec-WebSocket-Accept: ") +
                  c.accept + "\r\nSec-WebSocket-Protocol: chat\r\n\r\n")
        << c.key;
    client.close();
  }
}

// "Connection: Upgrade" matches six prefixes only: no reply, and the
// connection goes at the receive time-out.
TEST_F(RemoteServer, SixPrefixRequestIsDroppedAtTheTimeOut) {
  ASSERT_TRUE(client.connect(port()));
  ASSERT_TRUE(client.sendRequest("dGhlIHNhbXBsZSBub25jZQ==", "Connection: Upgrade"));
  std::string got;
  EXPECT_TRUE(client.closedWithin(10000, &got));
  EXPECT_EQ(got, "");
}

// A wrong pass phrase, and any pass phrase while the setup has none, closes
// the connection with nothing sent, even while the senders have frames.
TEST_F(RemoteServer, RefusedLoginsGetNothing) {
  const struct {
    const char* setupPass;
    const char* sent;
  } cases[] = {{kPass, "Tq7-remote-pasS"}, {kPass, ""}, {"", ""}, {"", "anything"}};
  uint32_t refused = 0;
  for (const auto& c : cases) {
    copyText(w.remote.Passphrase, c.setupPass);
    ASSERT_TRUE(client.connect(port()));
    ASSERT_TRUE(client.handshake());
    ASSERT_TRUE(client.sendText(c.sent));
    sendWebSockStatusFrame(w, "status", 6);
    std::string got;
    EXPECT_TRUE(client.closedWithin(10000, &got)) << c.sent;
    EXPECT_EQ(got, "") << c.sent;
    EXPECT_EQ(w.remote.refusedLogins, ++refused);
    EXPECT_EQ(w.remote.wsConnected, 0);
  }
  EXPECT_TRUE(logged("remote login: no pass phrase is set, nobody is admitted"));
  int told = 0;
  for (const std::string& line : root.platform().logLines())
    if (line.find("nobody is admitted") != std::string::npos) ++told;
  EXPECT_EQ(told, 1);
}

// After a failed and a good login, the pass phrase and the attempt appear
// in no log and no trace.
TEST_F(RemoteServer, PassPhraseNeverLogged) {
  ASSERT_TRUE(client.connect(port()));
  ASSERT_TRUE(client.handshake());
  ASSERT_TRUE(client.sendText("Tq7-wrong-guess"));
  ASSERT_TRUE(client.closedWithin(10000));
  login();
  ASSERT_TRUE(stillServed());
  EXPECT_TRUE(logged("remote login from 127.0.0.1 refused: wrong pass phrase"));
  EXPECT_TRUE(logged("remote login from 127.0.0.1 accepted"));
  std::string all = root.platform().traceText();
  for (const std::string& line : root.platform().logLines()) all += line + "\n";
  EXPECT_EQ(all.find("Tq7"), std::string::npos) << all;
}

TEST_F(RemoteServer, HeartbeatAndConfigurationEchoByteForByte) {
  login();
  const std::string beat("\x01\x00\xff\x7f\x80\x02\x00\x03", 8);
  ASSERT_TRUE(client.sendBinary("HB", beat));
  RemoteClient::Frame f;
  ASSERT_TRUE(client.readFrame("HB", f));
  EXPECT_EQ(f.wire, 20u);
  EXPECT_EQ(f.data.substr(8), beat);
  EXPECT_GT(RemoteClient::big32(f.data, 0), 1600000000u);  // seconds of the clock
  EXPECT_LT(RemoteClient::big32(f.data, 4), 1000000u);     // and its microseconds
  // The echo goes at once, not after the client's acknowledgement of the
  // frame before.
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(getsockopt(w.remote.wsClientFD, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_NE(noDelay, 0);

  // Bit rate 24000, compressed, chunks of 5000 and 10000 us, buffering 50.
  const std::string config = std::string("\xAB\xCD", 2) + RemoteClient::big32(24000) +
                             RemoteClient::big32(1) + RemoteClient::big32(5000) +
                             RemoteClient::big32(10000) + RemoteClient::big32(50);
  // While playing, the new buffering waits for the reader's next wrap.
  w.remote.playStarted = 1;
  w.remote.bufferingChanged = 0;
  ASSERT_TRUE(client.sendBinary("CF", config));
  ASSERT_TRUE(client.readFrame("CF", f));
  EXPECT_EQ(f.wire, 22u);
  EXPECT_EQ(f.data, config.substr(0, 18));
  EXPECT_EQ(w.remote.encBitrate, 24000);
  EXPECT_EQ(w.remote.decCompress, 1);
  EXPECT_EQ(w.remote.captureFrames, 240);
  EXPECT_EQ(w.remote.playbackFrames, 480);
  EXPECT_EQ(w.remote.bufferingRatio, 50);
  EXPECT_EQ(w.remote.bufferingChanged, 1);
  // The same buffering again leaves the mark as it is.
  w.remote.bufferingChanged = 0;
  ASSERT_TRUE(client.sendBinary("CF", config));
  ASSERT_TRUE(client.readFrame("CF", f));
  EXPECT_EQ(w.remote.bufferingChanged, 0);
  // Before the first audio it is the prefill still to come.
  w.remote.playStarted = 0;
  const std::string seventy = config.substr(0, 18) + RemoteClient::big32(70);
  ASSERT_TRUE(client.sendBinary("CF", seventy));
  ASSERT_TRUE(client.readFrame("CF", f));
  EXPECT_EQ(w.remote.playPrefill, -70);
  EXPECT_EQ(w.remote.bufferingChanged, 0);
  // A chunk beyond one ring slot is refused whole, and not echoed.
  const std::string tooLong = config.substr(0, 14) + RemoteClient::big32(30000) + config.substr(18);
  ASSERT_TRUE(client.sendBinary("CF", tooLong));
  EXPECT_TRUE(stillServed());
  EXPECT_EQ(w.remote.playbackFrames, 480);
  EXPECT_TRUE(logged("remote CF refused"));
}

// "XX;" only keeps the connection; other CAT text goes to the CAT port, but
// only after the login.
TEST_F(RemoteServer, CatTextAfterTheLoginOnly) {
  ASSERT_TRUE(client.connect(port()));
  ASSERT_TRUE(client.handshake());
  ASSERT_TRUE(client.sendBinary("CA", "TX1;"));
  ASSERT_TRUE(client.sendText(kPass));
  ASSERT_TRUE(awaitCondition([&] { return w.remote.wsConnected == 1; }, 10s));
  ASSERT_TRUE(client.sendBinary("CA", "XX;"));
  ASSERT_TRUE(stillServed());
  EXPECT_EQ(catText(), "");
  ASSERT_TRUE(client.sendBinary("CA", "FA;"));
  EXPECT_TRUE(awaitCondition([&] { return catText() == "FA;"; }, 10s)) << catText();
  EXPECT_TRUE(logged("frame before its login ignored"));
}

// A client silent for more than 0.9 s is let go, and the transceiver goes
// back to receive.
TEST_F(RemoteServer, SilenceEndsTheConnectionAndSendsRx) {
  login();
  EXPECT_TRUE(client.closedWithin(10000));
  EXPECT_TRUE(awaitCondition([&] { return catText() == "RX;"; }, 10s)) << catText();
  EXPECT_EQ(w.remote.wsConnected, 0);
  EXPECT_EQ(w.remote.clientAddr.get(), "");
  // The next client is served.
  login();
  EXPECT_TRUE(stillServed());
}

TEST_F(RemoteServer, SpectrumOf1706BytesInFourFrames) {
  login();
  std::string spectrum(1706, '\0');
  for (size_t i = 0; i < spectrum.size(); ++i) spectrum[i] = static_cast<char>(i * 7 + 1);
  sendWebSockSerSpectrFrame(w, reinterpret_cast<const uint8_t*>(spectrum.data()), 1706);
  for (uint32_t offset : {0u, 512u, 1024u, 1536u}) {
    RemoteClient::Frame f;
    ASSERT_TRUE(client.readFrame("SP", f)) << offset;
    EXPECT_EQ(f.wire, 526u);
    EXPECT_EQ(RemoteClient::big32(f.data, 0), 1706u);
    EXPECT_EQ(RemoteClient::big32(f.data, 4), offset);
    const size_t n = std::min<size_t>(512, 1706 - offset);
    EXPECT_EQ(f.data.substr(8, n), spectrum.substr(offset, n));
    EXPECT_EQ(f.data.substr(8 + n), std::string(512 - n, '\0'));
  }
  EXPECT_EQ(w.remote.framesOut[kTagSP], 4u);
}

// Frames that break the layout end the connection with a log line.
TEST_F(RemoteServer, FramesBeyondTheBufferEndTheConnection) {
  const struct {
    std::string bytes;
    const char* logged;
  } cases[] = {
      {std::string("\x82\x7E\x03\xFD", 4) + std::string(1021, 'x'), "longer than the 1024-byte"},
      {std::string("\x81\xFF\x00\x00\x04\x00", 6), "longer than the 1024-byte"},
      {std::string("\x82\x01"
                   "C"
                   "A",
                   4),
       "binary frame too short for its tag"},
      {std::string("\x82\x0A"
                   "CF",
                   4) +
           std::string(8, '\0'),
       "too short for its five numbers"},
  };
  for (const auto& c : cases) {
    login();
    ASSERT_TRUE(client.sendAll(c.bytes));
    EXPECT_TRUE(client.closedWithin(10000)) << c.logged;
    EXPECT_TRUE(logged(c.logged)) << c.logged;
    ASSERT_TRUE(awaitCondition([&] { return w.remote.wsConnected == 0; }, 10s));
  }
}

// A command word from the client acts as the front panel would.
TEST_F(RemoteServer, CommandWordReachesTheAmplifierQueue) {
  login();
  const int queued = CmdRingCount(w);
  ASSERT_TRUE(client.sendBinary("ST", "ZARNAN2"));
  ASSERT_TRUE(stillServed());
  EXPECT_EQ(w.op.antennaIdx, 1);
  EXPECT_EQ(CmdRingCount(w), queued + 1);
  EXPECT_EQ(w.remote.framesIn[kTagST], 1u);
}

}  // namespace

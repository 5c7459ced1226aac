// hfamp-remote against the bench, as a remote operator's script runs it:
// the headless form logs in, shows the status, sends every control, carries
// CAT through its pseudo-terminal and back, and connects again after the
// amplifier dropped it; a refused login, an amplifier that cannot be
// reached and a wrong handshake answer are each told apart.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/await.h"
#include "support/desk_client.h"
#include "support/remote_process.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing_support::RemoteProcess;

// The amplifier line's commands sent after transcript line `after`.
struct Line {
  uint64_t n;
  std::string sent;
};
std::vector<Line> sentAfter(testing_support::DeskBench& desk, uint64_t after) {
  std::vector<Line> out;
  auto res = desk.get("/api/transcript?after=" + std::to_string(after));
  if (!res || res->status != 200) return out;
  const json page = json::parse(res->body, nullptr, false);
  if (!page.is_object()) return out;
  for (const json& l : page["lines"]) out.push_back({l["n"], l["sent"]});
  return out;
}
uint64_t lastLine(testing_support::DeskBench& desk) {
  uint64_t n = 0;
  for (const Line& l : sentAfter(desk, 0)) n = std::max(n, l.n);
  return n;
}
// Waits for a command on the amplifier line that contains `text`, sent
// after line `after`.
bool awaitSent(testing_support::DeskBench& desk, const std::string& text, uint64_t after) {
  return testing_support::awaitCondition(
      [&] {
        for (const Line& l : sentAfter(desk, after)) {
          if (l.sent.find(text) != std::string::npos) return true;
          after = std::max(after, l.n);
        }
        return false;
      },
      30s);
}

// Reads from `fd` until `text` has come, or 30 s.
bool awaitBytes(int fd, const std::string& text, std::string& got) {
  auto end = std::chrono::steady_clock::now() + 30s;
  while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  return got.find(text) != std::string::npos;
}

TEST(BenchRemoteClient, OperatesTheAmplifierFromTheHeadlessForm) {
  testing_support::DeskBench desk;
  desk.root().write("/opt/set/setup.txt", "TcpPort: 0\nPassphrase: e2e-Remote-7\nEnableCAT: 1\n");
  ASSERT_TRUE(desk.start()) << desk.log();
  json s;
  ASSERT_TRUE(desk.awaitState([](const json& j) { return j["remote"]["port"] != 0; }, 60s, &s))
      << s.dump() << desk.log();
  ASSERT_TRUE(desk.awaitReady()) << desk.log();
  const std::string port = std::to_string(s["remote"]["port"].get<int>());
  const std::string catLink = desk.root().path("/remote-cat");

  RemoteProcess client({"--headless", "--host", "127.0.0.1", "--port", port, "--cat-link", catLink},
                       "e2e-Remote-7");
  ASSERT_GE(client.awaitLine("link logged_in"), 0) << client.output() << client.errors();
  // The status as the amplifier has it: bank 0, antenna 1, no error.
  int at = client.awaitLine("status ");
  ASSERT_GE(at, 0) << client.output();
  EXPECT_NE(client.line(at).find(" bank=0 "), std::string::npos) << client.line(at);
  EXPECT_NE(client.line(at).find(" ant=1 "), std::string::npos) << client.line(at);
  EXPECT_NE(client.line(at).find(" error=-1"), std::string::npos) << client.line(at);
  EXPECT_GE(client.awaitLine("hb rtt_ms="), 0);
  EXPECT_GE(client.awaitLine("spectrum bins="), 0);

  // CAT through the pseudo-terminal, once the relay has found the
  // transceiver's CAT port: the transceiver answers.
  ASSERT_TRUE(testing_support::awaitCondition(
      [&] {
        return desk.root().read("/var/log/hfamp.log").find("info: OK works->catFD=") !=
               std::string::npos;
      },
      60s));
  int cat = open(catLink.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(cat, 0) << catLink;
  ASSERT_EQ(write(cat, "FA;", 3), 3);
  std::string got;
  EXPECT_TRUE(awaitBytes(cat, "FA00014070000;", got)) << got;
  EXPECT_GE(client.awaitLine("cat FA00014070000;"), 0);

  // The amplifier drops a client that is silent for 0.9 s: stopped, the
  // client finds the connection gone and logs in again.
  size_t from = client.lines();
  client.signal(SIGSTOP);
  EXPECT_TRUE(
      desk.awaitState([](const json& j) { return j["remote"]["logged_in"] == false; }, 30s, &s))
      << s.dump();
  client.signal(SIGCONT);
  int lost = client.awaitLine("link lost", from);
  ASSERT_GE(lost, 0) << client.output();
  EXPECT_GE(client.awaitLine("link logged_in", lost), 0) << client.output();
  EXPECT_TRUE(
      desk.awaitState([](const json& j) { return j["remote"]["logged_in"] == true; }, 30s, &s));
  // And works as before.
  ASSERT_GE(client.awaitLine("status ", static_cast<size_t>(lost)), 0);
  ASSERT_EQ(write(cat, "FA;", 3), 3);
  got.clear();
  EXPECT_TRUE(awaitBytes(cat, "FA00014070000;", got)) << got;
  close(cat);

  // Each control, and where it shows: the amplifier line, the status the
  // client decodes, the desk's state.
  const struct {
    const char* command;
    const char* onLine;    // on the amplifier line, or null
    const char* inStatus;  // in a later status line, or null
  } controls[] = {
      {"antenna 2", "SA2;", " ant=2 "},     {"attenuator 3", "AT11;", " att=3 "},
      {"attenuator 0", "AT00;", " att=0 "}, {"tuner_bypass", "MT1", nullptr},
      {"tuner_reload", "MT1", nullptr},     {"bank", nullptr, " bank=1 "},
  };
  for (const auto& c : controls) {
    const uint64_t after = lastLine(desk);
    const size_t sent = client.lines();
    ASSERT_TRUE(client.command(c.command));
    EXPECT_GE(client.awaitLine(std::string("ok ") + c.command, sent), 0) << client.output();
    if (c.onLine != nullptr) {
      EXPECT_TRUE(awaitSent(desk, c.onLine, after)) << c.command;
    }
    if (c.inStatus != nullptr) {
      EXPECT_GE(client.awaitLine(
                    [&](const std::string& l) {
                      return l.rfind("status ", 0) == 0 && l.find(c.inStatus) != std::string::npos;
                    },
                    sent),
                0)
          << c.command << "\n"
          << client.output();
    }
  }
  EXPECT_TRUE(desk.awaitState([](const json& j) { return j["bank"] == 1; }, 30s, &s)) << s.dump();

  // The spectrum source: the wide USB spectrum, then the narrow one; the
  // divider reaches the controller.
  from = client.lines();
  ASSERT_TRUE(client.command("spectrum 2"));
  EXPECT_GE(client.awaitLine("spectrum bins=1706", from), 0) << client.output();
  from = client.lines();
  ASSERT_TRUE(client.command("spectrum 1"));
  EXPECT_GE(client.awaitLine("spectrum bins=854", from), 0) << client.output();
  ASSERT_TRUE(client.command("divide 3"));
  EXPECT_TRUE(desk.bench().awaitLog("BUFFER Wsocket : ZARNFD3\n"));

  // An alarm on the board: its error in the status, then reset.
  ASSERT_TRUE(desk.post("/api/board", R"({"alarm": 1})"));
  EXPECT_GE(client.awaitLine([](const std::string& l) {
    return l.rfind("status ", 0) == 0 && l.find(" error=-1") == std::string::npos;
  }),
            0);
  from = client.lines();
  ASSERT_TRUE(client.command("error_reset"));
  EXPECT_TRUE(desk.awaitState([](const json& j) { return j["errors"].empty(); }, 30s, &s))
      << s.dump();
  EXPECT_GE(client.awaitLine(
                [](const std::string& l) {
                  return l.rfind("status ", 0) == 0 && l.find(" error=-1") != std::string::npos;
                },
                from),
            0);

  // The reboot wants its confirmation.
  from = client.lines();
  ASSERT_TRUE(client.command("reboot"));
  EXPECT_GE(client.awaitLine("error reboot takes the word confirm", from), 0);
  ASSERT_TRUE(client.command("reboot confirm"));
  EXPECT_TRUE(testing_support::awaitCondition(
      [&] {
        return desk.root().read("/var/log/commands.log").find("reboot\n") != std::string::npos;
      },
      30s));
  EXPECT_EQ(client.stop(), 0);
  EXPECT_EQ(client.errors(), "");
}

// One free TCP port on 127.0.0.1 (free when this returns).
int freePort(int& listening, bool keep) {
  listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listening, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(listening, reinterpret_cast<sockaddr*>(&a), &len);
  if (keep) {
    listen(listening, 1);
  } else {
    close(listening);
    listening = -1;
  }
  return ntohs(a.sin_port);
}

TEST(BenchRemoteClient, RefusedLoginUnreachableAndWrongHandshakeAreToldApart) {
  // Nobody listens.
  {
    int none = -1;
    const int port = freePort(none, false);
    RemoteProcess client({"--headless", "--no-cat", "--port", std::to_string(port)}, "x");
    const int line = client.awaitLine("link unreachable");
    ASSERT_GE(line, 0) << client.output();
    EXPECT_NE(client.line(line).find("Connection refused"), std::string::npos);
    // It keeps trying.
    EXPECT_GE(client.awaitLine("link connecting", line), 0);
  }
  // A server that switches protocols with an accept value of another key.
  {
    int listening = -1;
    const int port = freePort(listening, true);
    std::thread server([listening] {
      int fd = accept(listening, nullptr, nullptr);
      if (fd < 0) return;
      char buf[2048];
      std::string request;
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      const std::string reply =
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"
          "Sec-WebSocket-Protocol: chat\r\n\r\n";
      ssize_t w = write(fd, reply.data(), reply.size());
      (void)w;
      close(fd);
    });
    RemoteProcess client({"--headless", "--no-cat", "--port", std::to_string(port)}, "x");
    const int line = client.awaitLine("link handshake_failed");
    server.join();
    close(listening);
    ASSERT_GE(line, 0) << client.output();
    EXPECT_NE(client.line(line).find("not the one our key calls for"), std::string::npos);
  }
  // The bench with another pass phrase: refused, and not tried again.
  testing_support::DeskBench desk;
  desk.root().write("/opt/set/setup.txt", "TcpPort: 0\nPassphrase: e2e-Remote-8\n");
  ASSERT_TRUE(desk.start()) << desk.log();
  json s;
  ASSERT_TRUE(desk.awaitState([](const json& j) { return j["remote"]["port"] != 0; }, 60s, &s));
  RemoteProcess client(
      {"--headless", "--no-cat", "--port", std::to_string(s["remote"]["port"].get<int>())},
      "e2e-Remote-9");
  const int refused = client.awaitLine("link refused");
  ASSERT_GE(refused, 0) << client.output();
  EXPECT_TRUE(
      desk.awaitState([](const json& j) { return j["remote"]["refused_logins"] == 1; }, 30s, &s));
  // Only the operator's word tries again.
  ASSERT_TRUE(client.command("reconnect"));
  EXPECT_GE(client.awaitLine("link refused", refused + 1), 0) << client.output();
  EXPECT_TRUE(
      desk.awaitState([](const json& j) { return j["remote"]["refused_logins"] == 2; }, 60s, &s));
  EXPECT_EQ(client.output().find("link logged_in"), std::string::npos) << client.output();
  EXPECT_EQ(client.stop(), 0);
}

}  // namespace

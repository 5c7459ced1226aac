// The bench as a newcomer runs it: started, stopped and started again in
// the same root, beside another bench, on files it did not make.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bench_process.h"
#include "support/test_root.h"

namespace {

using testing_support::BenchProcess;
namespace fs = std::filesystem;

// The device paths of the simulated peers in a fresh root.
const char* const kPeerPaths[] = {"/dev/ttyAMA0",
                                  "/dev/ZARNSER",
                                  "/dev/ZARN817",
                                  "/dev/ttyUSB0",
                                  "/dev/ttyUSB1",
                                  "/dev/ttyUSB2",
                                  "/dev/input/by-id/usb-hfamp_bench_keyboard-event-kbd"};
constexpr size_t kLinkCount = 6;  // the first six are links to terminals

bool present(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string target(const std::string& link) {
  std::error_code ec;
  return fs::read_symlink(link, ec).string();
}

// The terminals the process `pid` holds open.
std::set<std::string> terminalsOf(pid_t pid) {
  std::set<std::string> out;
  std::error_code ec;
  for (const fs::directory_entry& e :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::string to = target(e.path().string());
    if (to.compare(0, 9, "/dev/pts/") == 0) out.insert(to);
  }
  return out;
}

// The port of the screen page the bench announced, or -1.
int announcedPort(const std::string& log) {
  const std::string said = "hfamp-bench: screen and controls: http://127.0.0.1:";
  size_t at = log.find(said);
  if (at == std::string::npos) return -1;
  size_t digits = at + said.size(), end = digits;
  while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end]))) ++end;
  if (end == digits || log.compare(end, 17, "/ - Ctrl-C stops\n") != 0) return -1;
  return std::stoi(log.substr(digits, end - digits));
}

// Whether `line` starts with a time stamp, "2026-12-13 09:24:01.123 ".
bool stamped(const std::string& line) {
  const std::string shape = "dddd-dd-dd dd:dd:dd.ddd ";
  if (line.size() <= shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
  }
  return true;
}

// Each run in the same root ends another way; the next start puts links to
// its own terminals in place, whatever the last one left.
TEST(BenchLifecycle, StartsAgainInTheSameRootHoweverTheLastRunEnded) {
  testing_support::TempFolder dir;
  const std::string root = dir.path("/r");
  struct Ending {
    const char* name;
    int sig;
    bool shutsDown;  // the controller's own closing sequence, exit status 0
    bool linksStay;  // nothing could remove them
  } runs[] = {
      {"Ctrl-C", SIGINT, true, false},
      {"kill", SIGKILL, false, true},
      // This run starts over the links the killed one left.
      {"Ctrl-C after a kill", SIGINT, true, false},
      {"terminate", SIGTERM, false, false},
  };
  for (const Ending& e : runs) {
    SCOPED_TRACE(e.name);
    BenchProcess bench({"--root", root, "--speed", "20", "--http", "0"});
    // Traced once the controller has set up its record: an interrupt from
    // here on reaches its main loop.
    ASSERT_TRUE(bench.awaitLog("ModeWorkIdx ")) << bench.log();
    EXPECT_GT(announcedPort(bench.log()), 0) << bench.log();
    std::set<std::string> own = terminalsOf(bench.pid());
    for (size_t i = 0; i < kLinkCount; ++i) {
      SCOPED_TRACE(kPeerPaths[i]);
      EXPECT_EQ(own.count(target(root + kPeerPaths[i])), 1u);
    }
    EXPECT_TRUE(present(root + kPeerPaths[kLinkCount]));

    int status = bench.stop(e.sig);
    std::string log = bench.log();
    if (e.shutsDown) {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_NE(log.find("Close..\n"), std::string::npos) << log;
      EXPECT_NE(log.find("Closed!\n"), std::string::npos) << log;
      EXPECT_NE(dir.read("/r/var/log/hfamp.log").find("info: Vurorerazidi operations end\n"),
                std::string::npos);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), e.sig);
      EXPECT_EQ(log.find("Close.."), std::string::npos);
    }
    for (size_t i = 0; i < kLinkCount; ++i)
      EXPECT_EQ(present(root + kPeerPaths[i]), e.linksStay) << kPeerPaths[i];
  }

  // The system log: a time stamp on every line, a mark at every start.
  std::istringstream lines(dir.read("/r/var/log/hfamp.log"));
  size_t starts = 0, count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(stamped(line)) << line;
    if (line.find(" ---- hfamp-bench starts, process ") != std::string::npos) ++starts;
  }
  EXPECT_GT(count, std::size(runs));
  EXPECT_EQ(starts, std::size(runs));
}

// Ctrl-C while the start-up counts down ends its waits: the controller shuts
// down from there and never starts the services that follow the countdown.
TEST(BenchLifecycle, CtrlCDuringTheCountdownEndsStartUp) {
  testing_support::TempFolder dir;
  BenchProcess bench({"--root", dir.path("/r"), "--speed", "1", "--http", "0"});
  ASSERT_TRUE(bench.awaitLog("Time Loading ...10..")) << bench.log();
  int status = bench.stop(SIGINT);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = bench.log();
  EXPECT_NE(log.find("Closed!\n"), std::string::npos) << log;
  const std::string system = dir.read("/r/var/log/hfamp.log");
  EXPECT_EQ(system.find("Timer thread started"), std::string::npos) << system;
}

// A file at a peer's path that the bench did not make stops it before the
// controller could open it: a clear message, exit status 1, the file kept.
TEST(BenchLifecycle, RefusesAFileItDidNotMakeAtAPeersPath) {
  // Someone else's live terminal.
  int master = -1, slave = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ASSERT_EQ(fcntl(master, F_SETFL, O_NONBLOCK), 0);
  const std::string theirs = name;
  struct Case {
    const char* path;
    std::function<void(const testing_support::TempFolder&, const std::string&)> make;
    std::string says;
  } cases[] = {
      {"/dev/ttyAMA0",
       [](const testing_support::TempFolder& d, const std::string& p) { d.write(p, "keep"); },
       "/r/dev/ttyAMA0 exists and is a regular file, not a link this bench made; remove it, or "
       "leave that path to an outside program with --no-sim board"},
      {"/dev/ttyUSB2",
       [&](const testing_support::TempFolder& d, const std::string& p) {
         ASSERT_EQ(symlink(theirs.c_str(), d.path(p).c_str()), 0);
       },
       "/r/dev/ttyUSB2 -> " + theirs + " is not a link this bench made"},
      {"/dev/ZARNSER",
       [](const testing_support::TempFolder& d, const std::string& p) {
         fs::create_directories(d.path(p));
       },
       "/r/dev/ZARNSER exists and is a folder, not a link this bench made; remove it, or leave "
       "that path to an outside program with --no-sim transceiver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing_support::TempFolder dir;
    fs::create_directories(dir.path("/r/dev"));
    c.make(dir, std::string("/r") + c.path);
    BenchProcess bench({"--root", dir.path("/r"), "--speed", "20", "--http", "0"});
    int status = bench.stop(0);  // it ends by itself
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string log = bench.log();
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
    EXPECT_NE(log.find("hfamp-bench: the controller is not started\n"), std::string::npos);
    EXPECT_EQ(log.find("START Main"), std::string::npos);
    EXPECT_EQ(log.find("Ctrl-C stops"), std::string::npos);
    // The file stays; the links of the other peers are gone again.
    EXPECT_TRUE(present(dir.path("/r") + c.path));
    for (const char* p : kPeerPaths) {
      if (std::string(p) == c.path) continue;
      EXPECT_FALSE(present(dir.path("/r") + p)) << p;
    }
  }
  // Nothing was written to the other terminal.
  char byte;
  EXPECT_EQ(read(master, &byte, 1), -1);
  EXPECT_EQ(errno, EAGAIN);
  close(slave);
  close(master);
}

// A second bench beside a running one stops with a message and a nonzero
// status, and leaves the first one alone: on the same page port (no port
// sharing), or on the same root.
TEST(BenchLifecycle, ASecondBenchBesideARunningOneStopsWithAMessage) {
  testing_support::TempFolder dir;
  const std::string root = dir.path("/a");
  BenchProcess first({"--root", root, "--speed", "20", "--http", "0"});
  ASSERT_TRUE(first.awaitLog("Ctrl-C stops")) << first.log();
  const int port = announcedPort(first.log());
  ASSERT_GT(port, 0);
  const std::string board = target(root + "/dev/ttyAMA0");
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string says;
  } cases[] = {
      {"the same port",
       {"--root", dir.path("/b"), "--http", std::to_string(port)},
       "hfamp-bench: cannot listen on 127.0.0.1:" + std::to_string(port) +
           " (is another bench using it?); choose another port with --http PORT, or --http 0 "
           "for any free one\n"},
      {"the same root",
       {"--root", root, "--http", "0"},
       "hfamp-bench: another hfamp-bench runs on this root (" + root +
           "/var/run/hfamp-bench.links is held); stop it first, or give this one its own "
           "--root DIR\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BenchProcess second(c.options);
    int status = second.stop(0);  // it ends by itself
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(second.log().find(c.says), std::string::npos) << second.log();
    EXPECT_EQ(second.log().find("START Main"), std::string::npos);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(target(root + "/dev/ttyAMA0"), board);
  }
  EXPECT_EQ(terminalsOf(first.pid()).count(board), 1u);
}

// The command line alone: the usage on request, an unknown peer refused.
TEST(BenchLifecycle, CommandLine) {
  struct Case {
    const char* options;
    int status;
    const char* says;
  } cases[] = {
      {"--help 2>/dev/null", 0, "usage: hfamp-bench [--root DIR]"},
      {"-h 2>/dev/null", 0, "PEER: board, transceiver, keyboard, cat or ft817."},
      {"--no-sim boards 2>&1 >/dev/null", 2,
       "hfamp-bench: --no-sim takes one of: board transceiver keyboard cat ft817 usb\n"},
      {"--no-sim 2>&1 >/dev/null", 2, "hfamp-bench: --no-sim needs a value\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string command = std::string(HFAMP_BENCH_BIN) + " " + c.options;
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
    int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

}  // namespace

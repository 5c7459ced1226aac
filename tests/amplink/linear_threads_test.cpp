// The Linear thread against a scripted board on a pseudo-terminal: what goes
// over the line, in which order, and what the link does with silence and
// bad checksums.
#include "amplink/linear.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "amplink/command_link.h"
#include "core/works.h"
#include "protection/errors.h"
#include "protection/protection.h"
#include "stand_in_services.h"
#include "support/await.h"
#include "support/fresh_works.h"
#include "support/pty_peer.h"

namespace {

using testing_support::PtyPeer;
using testing_support::TestRoot;
using Commands = std::vector<std::string>;

const std::string kStatusReply =
    "ST00"
    "0000"
    "0000"
    "0000"
    "0000"
    "2048"
    "2048"
    "00"
    "0;";

std::string hexBytes(const std::string& bytes) {
  std::string s;
  char two[3];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    s += two;
  }
  return s;
}

// A board that answers every command the way the real one does.
std::string boardAnswer(const std::string& cmd) {
  std::string reply;
  if (cmd == "ST;")
    reply = kStatusReply;
  else if (cmd == "FM;")
    reply = "FM100014070000;";
  else if (cmd == "VSM;")
    reply = "VSM1.00abc;";
  else if (cmd == "ER0000;")
    reply = "ER0000" + hexBytes(std::string(32, 'S')) + ";";
  else if (cmd == "ER0001;")
    reply = "ER0001" + hexBytes(std::string(32, 'C')) + ";";
  else if (cmd == "ER0002;")
    reply = "ER0002" + hexBytes("10HW0001") + ";";
  else if (cmd == "ER0003;")
    reply = "ER0003" + hexBytes("1.000000000") + ";";
  else if (cmd == "GS;")
    reply = "GS0000000000;";
  else
    reply = cmd;  // acknowledgements repeat the command
  return PtyPeer::frame(reply);
}

class LinearLink : public ::testing::Test {
 protected:
  void start(double speed) {
    root = std::make_unique<TestRoot>(speed);
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(peer.linkAt(root->path("/dev/ttyAMA0")));
    InitGlobalVar(w);
    copyText(w.setup->LinPort, "/dev/ttyAMA0");
  }
  void run() {
    thread = std::thread([this] { Linear(w); });
  }
  void TearDown() override {
    w.proc.running = 0;
    if (thread.joinable()) thread.join();
  }
  bool waitFor(const std::function<bool()>& cond) {
    return testing_support::awaitCondition(cond, std::chrono::seconds(20));
  }
  // The board answers its first status request with `spoiled`, everything
  // else as it should; the link must ask for the status again and move on
  // with the good reply.
  void expectStatusAskedAgainAfter(const std::string& spoiled) {
    // The peer's thread may still answer after the test body has ended: the
    // counter lives as long as the script.
    auto statusReplies = std::make_shared<std::atomic<int>>(0);
    peer.setScript([statusReplies, spoiled](const std::string& cmd) {
      if (cmd == "ST;" && (*statusReplies)++ == 0) return spoiled;
      return boardAnswer(cmd);
    });
    run();
    ASSERT_TRUE(peer.waitForCount(3));
    Commands got = peer.commands();
    EXPECT_EQ(got[0], "ST;");
    EXPECT_EQ(got[1], "ST;");  // the spoiled reply is not decoded
    EXPECT_EQ(got[2], "FM;");  // the good one is
  }
  size_t count(const std::string& text) {
    std::string t = root->platform().traceText();
    size_t n = 0;
    for (size_t p = t.find(text); p != std::string::npos; p = t.find(text, p + 1)) ++n;
    return n;
  }

  PtyPeer peer;
  std::unique_ptr<TestRoot> root;
  std::unique_ptr<Works> owner = std::make_unique<Works>(sim::StandInServices());
  Works& w = *owner;
  std::thread thread;
};

TEST_F(LinearLink, StartUpQueueWithAStatusPollBetweenEach) {
  start(2);
  peer.setScript(boardAnswer);
  InitMicroCmd(w);
  run();
  const Commands queue = {"VSM;",
                          "ER0000;",
                          "ER0001;",
                          "ER0002;",
                          "ER0003;",
                          "MP0;",
                          "TS4095409515003700;",
                          "FN1100;",
                          "AN0;",
                          "SA1;",
                          "FS00001;",
                          "MT100000000;",
                          "PS0001100000000000;",
                          "GM00020100;",
                          "GS;",
                          "CPFFFF;",
                          "MR0;",
                          "CM1.000000000;"};
  const size_t total = 1 + 2 * queue.size() + 2;
  ASSERT_TRUE(peer.waitForCount(total));
  Commands got = peer.commands();
  EXPECT_EQ(got[0], "ST;");
  for (size_t k = 0; k < queue.size(); ++k) {
    EXPECT_EQ(got[1 + 2 * k], queue[k]) << k;
    EXPECT_EQ(got[2 + 2 * k], "ST;") << k;
  }
  // The ring is empty: the measured frequency fills the cycle.
  EXPECT_EQ(got[1 + 2 * queue.size()], "FM;");
  for (bool ok : peer.crcOk()) EXPECT_TRUE(ok);

  EXPECT_TRUE(waitFor([&] { return w.meas.FreqMeasured == 14070000; }));
  EXPECT_EQ(w.board.boardVersion.get(), "1.00abc");
  EXPECT_EQ(w.board.SerialNumber.get(), std::string(32, 'S'));
  EXPECT_EQ(w.board.boardPowerClass, '0');
  EXPECT_EQ(w.board.HWver.get(), "HW0001");
  EXPECT_FALSE(errorsInhibited(w.errors));  // the board answered "CPFFFF;"
  EXPECT_EQ(w.link.retryTotal, 0);
}

TEST_F(LinearLink, IdleLineAlternatesStatusAndFrequency) {
  start(2);
  peer.setScript(boardAnswer);
  run();
  ASSERT_TRUE(peer.waitForCount(8));
  Commands got = peer.commands();
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(got[i], i % 2 == 0 ? "ST;" : "FM;") << i;
}

// Per unanswered command: one send and three resends, each after the full
// 1.5 s reply wait, then the give-up and the status poll.
TEST_F(LinearLink, SilentBoardGetsThreeResendsThenAGiveUp) {
  struct Case {
    const char* silentOn;  // nullptr: the board never answers
    Commands before;       // what goes out before the unanswered command
    const char* unanswered;
    const char* giveUp;
    int leftInRing;
  } cases[] = {
      {nullptr, {}, "ST;", "STOP RETRAY!! ST (4, 3)", 1},  // "MP0;" never goes
      {"MP0;", {"ST;"}, "MP0;", "STOP RETRAY!! MP (4, 3)", 0},
  };
  constexpr double kSpeed = 10;
  using Clock = std::chrono::steady_clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unanswered);
    TestRoot here(kSpeed);
    PtyPeer line;
    ASSERT_TRUE(line.ok());
    ASSERT_TRUE(line.linkAt(here.path("/dev/ttyAMA0")));
    auto x = testing_support::freshRecord();
    copyText(x->setup->LinPort, "/dev/ttyAMA0");
    x->errors.ErrInhibit = 0;
    IncPNTIn_CMDLinear(kLinkProtOff, *x);
    // When each command arrived; the script may outlive the case.
    auto arrivals = std::make_shared<std::vector<Clock::time_point>>();
    auto m = std::make_shared<std::mutex>();
    std::string silentOn = c.silentOn != nullptr ? c.silentOn : "";
    line.setScript([arrivals, m, silentOn](const std::string& cmd) {
      {
        std::lock_guard<std::mutex> lock(*m);
        arrivals->push_back(Clock::now());
      }
      if (silentOn.empty() || cmd == silentOn) return std::string();
      return boardAnswer(cmd);
    });
    const Clock::time_point start = Clock::now();
    std::thread link([&x] { Linear(*x); });
    const size_t first = c.before.size();
    bool seen = line.waitForCount(first + 5) && waitFor([&] { return x->link.retryFailures >= 1; });
    x->proc.running = 0;
    link.join();
    ASSERT_TRUE(seen);
    Commands got = line.commands();
    for (size_t i = 0; i < first; ++i) EXPECT_EQ(got[i], c.before[i]) << i;
    for (size_t i = first; i < first + 4; ++i) EXPECT_EQ(got[i], c.unanswered) << i;
    EXPECT_EQ(got[first + 4], "ST;");  // the give-up returns to the status poll
    {
      // Four full reply waits of 1500 ms on the link's clock (kSpeed times
      // the wall clock) lie between the start and the give-up's status
      // request: no resend goes early. (A late peer only adds to this.)
      std::lock_guard<std::mutex> lock(*m);
      double ms = std::chrono::duration<double, std::milli>((*arrivals)[first + 4] - start).count();
      EXPECT_GE(ms * kSpeed, 4 * 1500 - 4);
    }
    EXPECT_EQ(x->errors.errLinkText.get(), std::string("Err ") + std::string(c.unanswered, 2));
    EXPECT_EQ(ExistError(*x, kErrComm), 1);
    EXPECT_TRUE(here.traced(c.giveUp));
    EXPECT_EQ(CmdRingCount(*x), c.leftInRing);
  }
}

TEST_F(LinearLink, LowerCaseChecksumIsAnError) {
  start(2);
  // A status reply whose CRC has a hex letter, so that case matters.
  std::string reply = kStatusReply;
  for (char d = '0'; PtyPeer::frame(reply, true) == PtyPeer::frame(reply, false); ++d) reply[4] = d;
  expectStatusAskedAgainAfter(PtyPeer::frame(reply, false));
  EXPECT_EQ(count("**** CHK ERROR!!"), 1u);
}

TEST_F(LinearLink, PartialReplyIsDroppedAtTheTimeOut) {
  start(20);
  // Cut short: the resend goes after the time-out.
  expectStatusAskedAgainAfter(PtyPeer::frame(kStatusReply).substr(0, 12));
  EXPECT_EQ(count("CHK ERROR"), 0u);
}

// Noise longer than the reply buffer, with no ';': the buffer starts over
// each time it is full, the time-out drops what is left, and the resend
// is answered and decoded cleanly.
TEST_F(LinearLink, OverlongReplyWithoutEndIsDropped) {
  // The 1200 bytes must all arrive within one reply time-out: 0.3 s here,
  // which a loaded machine keeps as well.
  start(5);
  expectStatusAskedAgainAfter(std::string(1200, 'A'));
  EXPECT_EQ(count("ERROR COUNTER LINEAR"), 2u);
  EXPECT_EQ(count("CHK ERROR"), 0u);
  EXPECT_EQ(w.link.retryTotal, 1);
}

TEST_F(LinearLink, BoardResetRequestEndsTheTraffic) {
  start(2);
  peer.setScript(boardAnswer);
  IncPNTIn_CMDLinear(kLinkBoardReset, w);
  run();
  ASSERT_TRUE(waitFor([&] { return w.link.linearProcessStatus == kLinkHalted; }));
  ASSERT_TRUE(peer.waitForCount(2));
  IncPNTIn_CMDLinear(kLinkProtOff, w);
  // Nothing more goes out, however long we look.
  EXPECT_FALSE(peer.waitForCount(3, std::chrono::milliseconds(500)));
  EXPECT_EQ(peer.commands(), (Commands{"ST;", "MR1;"}));
}

// The reset key with a protection fault (code 1) and a warning (code 4)
// listed: the reset commands go out back to back, the next status reply
// ends the reset and removes both, and code 1 comes back with that very
// reply while the board still reports its protection bit.
TEST_F(LinearLink, ResetOfAProtectionFaultAndAWarningOnTheLine) {
  struct Case {
    bool stillProtected;  // after "CPFFFF;"
    std::vector<int32_t> listAfter;
  } cases[] = {{false, {}}, {true, {kErrHighSwr}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stillProtected);
    TestRoot here(10);
    PtyPeer line;
    ASSERT_TRUE(line.ok());
    ASSERT_TRUE(line.linkAt(here.path("/dev/ttyAMA0")));
    auto x = testing_support::freshRecord();
    copyText(x->setup->LinPort, "/dev/ttyAMA0");
    x->errors.ErrInhibit = 0;
    x->meas.stFlags2 = kSt2Alarm;  // the last status showed the protection bit
    AddErrore(*x, kErrHighSwr);
    AddErrore(*x, kErrComm);
    ASSERT_EQ(GPIO_Errori(*x), 1);

    auto cleared = std::make_shared<std::atomic<bool>>(false);
    bool stays = c.stillProtected;
    line.setScript([cleared, stays](const std::string& cmd) {
      if (cmd == "CPFFFF;" && !stays) *cleared = true;
      if (cmd != "ST;") return boardAnswer(cmd);
      std::string reply = kStatusReply;
      reply[3] = *cleared ? '0' : '2';
      return PtyPeer::frame(reply);
    });
    std::thread link([&x] { Linear(*x); });
    bool seen = line.waitForCount(7);
    x->proc.running = 0;
    link.join();
    ASSERT_TRUE(seen);
    Commands got = line.commands();
    got.resize(7);
    // The bypass state goes again as it stands (bypassed at start).
    EXPECT_EQ(got, (Commands{"ST;", "CPFFFF;", "MP0;", "AB1;", "AT00;", "ST;", "FM;"}));
    EXPECT_EQ(ErrorListSnapshot(*x), c.listAfter);
    EXPECT_EQ(x->link.ErrResetPhase, kErrResetIdle);
    EXPECT_TRUE(here.traced(">>> ERRORI: End Gest Errori!!\n"));
  }
}

TEST_F(LinearLink, MissingDeviceIsFatalButTheLinkRuns) {
  start(50);
  copyText(w.setup->LinPort, "/dev/ttyNONE");
  w.errors.ErrInhibit = 0;
  run();
  ASSERT_TRUE(waitFor([&] { return w.proc.fatalError == 1; }));
  EXPECT_EQ(w.proc.fatalText.get(), "Linear: Unable to open device /dev/ttyNONE");
  // Every command then times out and is given up like an unanswered one.
  EXPECT_TRUE(waitFor([&] { return w.link.retryFailures >= 1; }));
  EXPECT_EQ(ExistError(w, kErrComm), 1);
}

// The error page's Retry asks the running link to try its line at once; a
// failure is fatal again (the page comes back), which the link's own quiet
// reopening every 3 s never makes it.
TEST_F(LinearLink, RetryTriesTheLineAtOnceAndReportsItAgain) {
  start(50);
  copyText(w.setup->LinPort, "/dev/ttyNONE");
  run();
  ASSERT_TRUE(waitFor([&] { return w.proc.fatalError == 1; }));
  w.proc.fatalError = -1;  // as Retry leaves it
  w.link.reopenNow = 1;
  EXPECT_TRUE(waitFor([&] { return w.proc.fatalError == 1; }));
  EXPECT_EQ(w.link.reopenNow, 0);
}

// The line's other side goes away (the board's adapter pulled, the bench's
// board stopped) and comes back on the same path: the link logs the hang-up
// once, gives its commands up by the retry rule with error 4, reopens the
// line and starts again with "ST;".
TEST_F(LinearLink, HungUpLineIsReopenedAndResumesWithStatus) {
  TestRoot here(20);
  const std::string path = here.path("/dev/ttyAMA0");
  auto first = std::make_unique<PtyPeer>();
  ASSERT_TRUE(first->ok());
  ASSERT_TRUE(first->linkAt(path));
  first->setScript(boardAnswer);
  auto x = testing_support::freshRecord();
  copyText(x->setup->LinPort, "/dev/ttyAMA0");
  x->errors.ErrInhibit = 0;
  std::thread link([&x] { Linear(*x); });
  bool up = first->waitUntil([](const Commands& c) { return c.size() >= 4; });
  // The other side closes, and its device goes (a new terminal may take
  // its number meanwhile).
  first.reset();
  unlink(path.c_str());
  auto lineLogs = [&here] {
    std::string lines;
    for (const std::string& l : here.platform().logLines())
      if (l.find("amplifier line") != std::string::npos || l.find("timeout") != std::string::npos)
        lines += l + "\n";
    return lines;
  };
  bool gaveUp = up && waitFor([&] { return x->link.retryFailures >= 1; });
  std::string logsWhileGone = lineLogs();
  bool errorRaised = ExistError(*x, kErrComm) == 1;
  PtyPeer second;
  ASSERT_TRUE(second.ok());
  second.setScript(boardAnswer);
  ASSERT_TRUE(second.linkAt(path));
  bool back = second.waitForCount(2);
  x->proc.running = 0;
  link.join();
  ASSERT_TRUE(up);
  ASSERT_TRUE(gaveUp);
  EXPECT_TRUE(errorRaised);
  EXPECT_TRUE(here.logged("error: amplifier line /dev/ttyAMA0 hung up (", false));
  // One line for the hang-up, and no flood of failed writes and reads.
  EXPECT_EQ(std::count(logsWhileGone.begin(), logsWhileGone.end(), '\n'), 1) << logsWhileGone;
  EXPECT_FALSE(here.logged("write to the amplifier line failed"));
  ASSERT_TRUE(back);
  Commands got = second.commands();
  EXPECT_EQ(got[0], "ST;");
  EXPECT_EQ(got[1], "FM;");
  EXPECT_TRUE(here.logged("info: amplifier line /dev/ttyAMA0 open again after"));
}

}  // namespace

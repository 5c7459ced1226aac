// The board simulator over a real pseudo-terminal, seen from the
// controller's end of the line.
#include "board/board_simulator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "sim/board_client.h"
#include "support/test_root.h"

namespace {

namespace fs = std::filesystem;
using sim::BoardFault;
using sim::FaultPlan;
using testing_support::BoardClient;
using testing_support::TempFolder;

// Upper bound for waiting until the simulator has logged a given number of exchanges.
constexpr auto kDeadline = std::chrono::seconds(10);

// Each test gets a started simulator linked from a path in its own temporary folder, with a client
// opened on that link. Start must come before linkAt, since a link needs a started board.
class BoardLine : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(board_.start(&error)) << error;
    link_ = dir_.path("/ttyAMA0");
    ASSERT_TRUE(board_.linkAt(link_, &error)) << error;
    client_ = std::make_unique<BoardClient>(link_);
    ASSERT_TRUE(client_->ok());
  }

  TempFolder dir_;
  sim::BoardSimulator board_;
  std::string link_;
  std::unique_ptr<BoardClient> client_;
};

TEST_F(BoardLine, AnswersThroughTheLinkWithUpperCaseChecksums) {
  EXPECT_EQ(client_->ask("VSM;"), "27VSM1.04.20;");
  std::string st = client_->ask("ST;");
  // A status reply is two checksum digits followed by 37 characters of status text.
  ASSERT_EQ(st.size(), 2u + 37u);
  EXPECT_EQ(st.substr(0, 2), sim::CrcDigits(st.substr(2), true));
  EXPECT_EQ(st.substr(2, 2), "ST");
  EXPECT_EQ(client_->ask("AT11;"), "F0AT11;");
  EXPECT_TRUE(board_.board().state().pad3dB);

  // The log keeps each frame as received, checksum digits included, while commands() holds only
  // the bare text of commands that were carried out.
  auto log = board_.exchanges();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].received, "c2VSM;");
  EXPECT_EQ(log[0].reply, "27VSM1.04.20;");
  EXPECT_EQ(board_.commands(), (std::vector<std::string>{"VSM;", "ST;", "AT11;"}));
}

TEST_F(BoardLine, ShowsEveryExchangeToItsObserverWhileTheLogStaysBounded) {
  std::mutex m;
  std::vector<std::string> seen;
  board_.onExchange([&](const sim::BoardExchange& e) {
    std::lock_guard<std::mutex> lock(m);
    seen.push_back(e.command + " " + e.reply);
  });
  // With a limit of 4, the log may hold up to under twice the limit before trimming. The observer
  // still sees all 20 exchanges.
  board_.setLogLimit(4);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(client_->ask("AT11;"), "F0AT11;") << i;
  // Detaching the observer before reading seen means no callback can still be appending to it.
  board_.onExchange(nullptr);
  {
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(seen.size(), 20u);
    EXPECT_EQ(seen.back(), "AT11; F0AT11;");
  }
  EXPECT_GE(board_.exchangeCount(), 4u);
  EXPECT_LT(board_.exchangeCount(), 8u);
  EXPECT_EQ(board_.exchanges().back().reply, "F0AT11;");
}

TEST_F(BoardLine, RefusesAFrameWithABadChecksum) {
  // "00" is not the checksum of "AT11;", so the frame is refused with a framed "AT!;". It is
  // logged with crcOk false and is not carried out.
  ASSERT_TRUE(client_->writeRaw("00AT11;"));
  EXPECT_EQ(client_->readReply(), sim::FrameReply("AT!;"));
  EXPECT_FALSE(board_.board().state().pad3dB);
  auto log = board_.exchanges();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].crcOk);
  EXPECT_TRUE(board_.commands().empty());
}

TEST_F(BoardLine, EachFaultShapesTheReply) {
  struct Case {
    const char* name;
    FaultPlan plan;
    std::string reply;  // empty: silent
    bool carriedOut;
  } cases[] = {
      {"silence", {BoardFault::kSilence}, "", false},
      {"refuse ?", {BoardFault::kRefuse, 1, "", '?'}, "AT?;", false},
      {"refuse !", {BoardFault::kRefuse, 1, "", '!'}, "AT!;", false},
      {"refuse &", {BoardFault::kRefuse, 1, "", '&'}, "AT&;", false},
      {"unknown reply", {BoardFault::kUnknownReply}, "QQ0;", false},
      {"lower-case checksum", {BoardFault::kLowerCaseCrc}, "f0AT11;", true},
      {"garbage", {BoardFault::kGarbage}, std::string("\x00\xFF#~", 4) + "F0AT11;", true},
  };
  // Each case first clears the pad through the board directly, not over the line. The check at the
  // end then reflects only this case's command.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_.board().handle("AT00;");
    board_.injectFault(c.plan);
    ASSERT_TRUE(client_->send("AT11;"));
    std::string expected = c.reply;
    // Refusals and the unknown reply are written bare here and need their checksum added. The
    // other expected replies are already written in full.
    if (expected == "AT?;" || expected == "AT!;" || expected == "AT&;" || expected == "QQ0;")
      expected = sim::FrameReply(expected);
    // A silent fault leaves nothing to read, so a following VSM; checks that its reply is the next
    // one on the line.
    if (expected.empty()) {
      // Nothing comes back: the next reply on the line is the next command's.
      EXPECT_EQ(client_->ask("VSM;"), "27VSM1.04.20;");
    } else {
      EXPECT_EQ(client_->readReply(), expected);
    }
    EXPECT_EQ(board_.board().state().pad3dB, c.carriedOut);
  }
}

TEST_F(BoardLine, BadChecksumFaultKeepsTheTextAndSpoilsTheDigits) {
  board_.injectFault({BoardFault::kBadCrc});
  std::string reply = client_->ask("AT11;");
  ASSERT_EQ(reply.size(), 7u);
  EXPECT_EQ(reply.substr(2), "AT11;");
  // Both the upper-case and lower-case forms of the correct digits are ruled out, yet the command
  // still takes effect.
  EXPECT_NE(reply.substr(0, 2), "F0");
  EXPECT_NE(reply.substr(0, 2), "f0");
  EXPECT_TRUE(board_.board().state().pad3dB);
}

TEST_F(BoardLine, FaultsCountTheirRepliesAndCanBeLimitedToOneCommand) {
  // Two silent replies, limited to MT commands. The FM in between is answered and does not use up
  // the count.
  board_.injectFault({BoardFault::kSilence, 2, "MT"});
  ASSERT_TRUE(client_->send("MT;"));
  EXPECT_EQ(client_->ask("FM;"), sim::FrameReply("FM000000000000;"));  // others unaffected
  ASSERT_TRUE(client_->send("MT;"));
  EXPECT_EQ(client_->ask("MT;"), sim::FrameReply("MT100000000;"));
  auto log = board_.exchanges();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].reply, "");
  EXPECT_NE(log[1].reply, "");
  EXPECT_EQ(log[2].reply, "");
  EXPECT_NE(log[3].reply, "");

  // A count of -1 keeps refusing, here three times in a row, until clearFaults.
  board_.injectFault({BoardFault::kRefuse, -1, "", '&'});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client_->ask("ST;"), sim::FrameReply("ST&;"));
  board_.clearFaults();
  EXPECT_EQ(client_->ask("VSM;"), "27VSM1.04.20;");
}

TEST_F(BoardLine, RawBytesReachTheController) {
  // sendRaw puts bytes on the line as they are, with no checksum added.
  board_.sendRaw("5AST;");
  EXPECT_EQ(client_->readReply(), "5AST;");
}

TEST_F(BoardLine, StateAndLogReadWhileTheLineIsServed) {
  std::atomic<bool> done{false};
  // A second thread reads the state and log and calls setDrive while the line is served, and the
  // replies must stay correct.
  std::thread reader([&] {
    while (!done) {
      (void)board_.board().state();
      (void)board_.exchanges();
      board_.board().setDrive(1.0);
    }
  });
  for (int i = 0; i < 40; ++i) {
    std::string text = i % 2 == 0 ? "AB1;" : "AB0;";
    ASSERT_EQ(client_->ask(text), sim::FrameReply(text));
  }
  done = true;
  reader.join();
  EXPECT_TRUE(board_.waitForExchanges(40, kDeadline));
  // The last of the 40 commands is i = 39, odd, so "AB0;", leaving bypass off.
  EXPECT_FALSE(board_.board().state().bypass);
}

TEST_F(BoardLine, StopsCleanlyWithRepliesNobodyRead) {
  // Replies are never read. stop must still return, a second stop must be harmless, and the link
  // must be gone.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(client_->send("ER0000;"));
  EXPECT_TRUE(board_.waitForExchanges(200, std::chrono::seconds(30)));
  board_.stop();
  board_.stop();
  struct stat st {};
  EXPECT_NE(lstat(link_.c_str(), &st), 0);  // the link went with the board
}

// linkAt must refuse a path that is already a regular file and leave its content as it was.
TEST(BoardLink, NeverReplacesAnExistingFile) {
  TempFolder dir;
  std::string file = dir.path("/ttyAMA0");
  { std::ofstream(file) << "keep me"; }
  sim::BoardSimulator board;
  ASSERT_TRUE(board.start());
  std::string error;
  EXPECT_FALSE(board.linkAt(file, &error));
  EXPECT_NE(error.find("exists"), std::string::npos);
  board.stop();
  std::ifstream in(file);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "keep me");
}

// Only a link to a missing /dev/pts terminal counts as stale and is replaced. A dangling link
// elsewhere is left pointing where it did.
TEST(BoardLink, ReplacesOnlyAStaleTerminalLink) {
  TempFolder dir;
  std::string stale = dir.path("/stale");
  std::string other = dir.path("/other");
  ASSERT_EQ(symlink("/dev/pts/987654", stale.c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent/target", other.c_str()), 0);
  sim::BoardSimulator board;
  ASSERT_TRUE(board.start());
  EXPECT_FALSE(board.linkAt(other));
  EXPECT_EQ(fs::read_symlink(other).string(), "/nonexistent/target");
  ASSERT_TRUE(board.linkAt(stale));
  EXPECT_EQ(fs::read_symlink(stale).string(), board.devicePath());
  BoardClient client(stale);
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(client.ask("VSM;"), "27VSM1.04.20;");
}

// linkAt on a board never started fails, and stop on it is allowed.
TEST(BoardLink, ALinkNeedsAStartedBoard) {
  TempFolder dir;
  sim::BoardSimulator board;
  EXPECT_FALSE(board.linkAt(dir.path("/ttyAMA0")));
  board.stop();  // never started: nothing to do
}

}  // namespace

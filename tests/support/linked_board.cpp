/*
 * Starts the simulated board, links it at the root's /dev/ttyAMA0 and sets up the record. The
 * Linear thread runs on its own between startLink and stopLink.
 */
#include "support/linked_board.h"

#include <gtest/gtest.h>

#include "amplink/linear.h"
#include "settings/setup_file.h"
#include "support/await.h"

namespace testing_support {

LinkedBoard::LinkedBoard(double speed, sim::BoardClass cls) : FreshWorks(speed), board(cls) {
  std::string error;
  // EXPECT rather than ASSERT: a failure is reported, but construction carries on.
  EXPECT_TRUE(board.start(&error)) << error;
  EXPECT_TRUE(board.linkAt(root.path("/dev/ttyAMA0"), &error)) << error;
  initSetup(w);
}

LinkedBoard::~LinkedBoard() {
  // The link thread is joined before the board stops.
  stopLink();
  board.stop();
}

void LinkedBoard::startLink() {
  w.proc.running = 1;
  link_ = std::thread([this] { Linear(w); });
}

void LinkedBoard::stopLink() {
  w.proc.running = 0;
  if (link_.joinable()) link_.join();
}

bool LinkedBoard::waitFor(const std::function<bool()>& condition) {
  return testing_support::awaitCondition(condition, std::chrono::seconds(30));
}

bool LinkedBoard::waitForCommand(const std::string& command) {
  return waitFor([&] {
    for (const std::string& c : board.commands())
      if (c == command) return true;
    return false;
  });
}

}  // namespace testing_support

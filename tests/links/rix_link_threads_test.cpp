// The Serial thread against the simulated transceiver on a pseudo-terminal:
// it follows the stream, answers only between messages, survives broken
// streams, reports silence and ends with work mode 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/threads.h"
#include "core/works.h"
#include "links/rix_decode.h"
#include "links/rix_link.h"
#include "links/rix_params.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "station/banks.h"
#include "support/await.h"
#include "support/fresh_works.h"
#include "transceiver.h"

namespace {

using namespace std::chrono_literals;
using sim::TransceiverFault;
using sim::TransceiverSimulator;
using testing_support::awaitCondition;

// The controller's clock runs 5 times faster: the 1.5 s time-outs last 0.3 s.
constexpr double kSpeed = 5.0;

class RixLinkThread : public testing_support::FreshWorks, public testing::Test {
 protected:
  RixLinkThread() : FreshWorks(kSpeed), trx(kSpeed) {}
  void SetUp() override {
    copyText(w.setup->SerPort, "/dev/ZARNSER");
    w.setup->EnableRixLink = '1';
    w.op.ModeWorkIdx = 1;
    w.errors.ErrInhibit = 0;
  }
  void TearDown() override {
    w.setup->EnableRixLink = '0';
    if (link.joinable()) link.join();
    JoinThread(kThrSer);
    trx.stop();
  }
  // Starts the transceiver (streaming or silent) and the link.
  void start(bool streaming) {
    trx.setStreaming(streaming);
    std::string error;
    ASSERT_TRUE(trx.start(&error)) << error;
    ASSERT_TRUE(trx.linkAt(root.path("/dev/ZARNSER"), &error)) << error;
    link = std::thread([this] { Serial(w); });
  }
  int32_t entry(int i) {
    int32_t p[kRixParams] = {};
    getParameters(p, w);
    return p[i];
  }
  bool awaitEntry(int i, int32_t value) {
    return awaitCondition([&] { return entry(i) == value; }, 20s);
  }
  bool awaitTrace(const std::string& part, size_t from = 0) {
    return awaitCondition(
        [&] { return root.platform().traceText().find(part, from) != std::string::npos; }, 20s);
  }
  // Awaits a time-out message while clearing the hold-off of any other.
  bool awaitHoldingOffNothing(const std::string& part, size_t from = 0) {
    return awaitCondition(
        [&] {
          w.errors.errLinkTimer = 0;
          return root.platform().traceText().find(part, from) != std::string::npos;
        },
        20s);
  }
  size_t traceCount(const std::string& part) {
    std::string t = root.platform().traceText();
    size_t n = 0;
    for (size_t at = t.find(part); at != std::string::npos; at = t.find(part, at + 1)) ++n;
    return n;
  }

  TransceiverSimulator trx;
  std::thread link;
};

TEST_F(RixLinkThread, FollowsTheTransceiversStream) {
  start(true);
  EXPECT_TRUE(awaitTrace("------------------ OK works->serFD="));
  EXPECT_TRUE(logged("Init Serial Port /dev/ZARNSER"));
  ASSERT_TRUE(awaitEntry(3, 14074000));
  trx.setFrequency(7100000);
  ASSERT_TRUE(awaitEntry(3, 7100000));
  trx.setVfoB(true);  // VFO B holds 7074000
  ASSERT_TRUE(awaitEntry(3, 7074000));
  EXPECT_EQ(entry(1), 1);
  trx.setTransmit(true);
  EXPECT_TRUE(awaitEntry(10, 1));
  // The spectrum arrives too: the transmitted carrier in the middle.
  EXPECT_TRUE(awaitCondition(
      [&] {
        std::lock_guard<std::mutex> lock(w.trx.serMut);
        return w.trx.spectrumTrace[427] == 180 - 192.0f;
      },
      20s));
}

TEST_F(RixLinkThread, CommandsGoOutOnlyBetweenMessages) {
  start(false);
  ASSERT_TRUE(awaitTrace("------------------ OK works->serFD="));
  w.tuner.TuneRixFlags = 0x24;
  w.station.PowerCmdWatts = 2500;
  w.station.PowerCmdFlags = 0x01;
  std::string m = TransceiverSimulator::parameterMessage(trx.state(), false);
  trx.sendRaw(m.substr(0, 20));
  // The link waits inside the payload: its silence there is reported (the
  // test counts the hold-off down as the display loop would).
  ASSERT_TRUE(awaitHoldingOffNothing("---------------------------------------TIMEOUT EXT IO 3\n"));
  EXPECT_TRUE(trx.commands().empty());
  EXPECT_EQ(w.tuner.TuneRixFlags, 0x24);
  trx.sendRaw(m.substr(20));
  ASSERT_TRUE(trx.waitForCommands([](const auto& c) { return c.size() >= 4; }, 20s));
  EXPECT_EQ(trx.commands(), (std::vector<std::string>{"RX;", "TU120;", "TX2;", "TQ2500;"}));
  EXPECT_EQ(w.tuner.TuneRixFlags, 0x48);
  EXPECT_EQ(w.station.PowerCmdFlags, 0x02);
  EXPECT_TRUE(awaitEntry(3, 14074000));
  // The carrier command keys the transceiver; "RX;" releases it.
  EXPECT_TRUE(trx.state().transmit);
  w.trx.TxTestFlags = kTxTestPending;
  trx.sendRaw(m);
  ASSERT_TRUE(trx.waitForCommands([](const auto& c) { return c.size() >= 5; }, 20s));
  EXPECT_FALSE(trx.state().transmit);
}

TEST_F(RixLinkThread, SilenceRaisesErrorEightAndLeavingWorkModeOneEndsTheLink) {
  start(false);
  ASSERT_TRUE(awaitTrace("---------------------------------------TIMEOUT EXT IO 1\n"));
  EXPECT_EQ(ExistError(w, kErrRixExtio), 1);
  EXPECT_EQ(w.errors.errLinkTimer, 2000);
  EXPECT_EQ(traceCount("TIMEOUT EXT IO"), 1u);
  // The display loop counts the hold-off down; the next silence is reported.
  w.errors.errLinkTimer = 0;
  ASSERT_TRUE(awaitCondition([&] { return traceCount("TIMEOUT EXT IO 1") == 2; }, 20s));
  w.op.ModeWorkIdx = 0;
  SetModeWorkIDX(w);
  EXPECT_EQ(w.setup->EnableRixLink, '0');
  EXPECT_EQ(ExistError(w, kErrRixExtio), 0);
  link.join();
  EXPECT_TRUE(traced("---------------------------------------Serial EXIT 30\n"));
}

TEST_F(RixLinkThread, TheWorkModeStartsAndStopsTheThread) {
  std::string error;
  ASSERT_TRUE(trx.start(&error)) << error;
  ASSERT_TRUE(trx.linkAt(root.path("/dev/ZARNSER"), &error)) << error;
  w.setup->EnableRixLink = '0';
  w.services.StartThreadRIX = StartThreadRIX;
  SetModeWorkIDX(w);  // work mode 1
  EXPECT_EQ(w.setup->EnableRixLink, '1');
  EXPECT_TRUE(traced("RIXread start\n"));
  EXPECT_TRUE(ThreadCreated(kThrSer));
  ASSERT_TRUE(awaitEntry(3, 14074000));
  w.op.ModeWorkIdx = 2;
  SetModeWorkIDX(w);
  EXPECT_TRUE(JoinThread(kThrSer));
  EXPECT_TRUE(traced("Serial EXIT 30"));
}

// The transceiver's program ends and comes back on a new terminal behind the
// same path: the link logs the loss once, closes its descriptor, lists
// error 8 while the line is gone, opens the path again every 3 s and
// follows the radio that came back.
TEST_F(RixLinkThread, AHungUpLineIsReopenedAndTheRadioThatCameBackIsFollowed) {
  start(true);
  ASSERT_TRUE(awaitEntry(3, 14074000));
  trx.stop();  // its side closes and its link at the path goes
  ASSERT_TRUE(awaitCondition([&] { return w.trx.serFD < 0; }, 20s));
  // Gone for four reopen periods of the link's clock.
  const int64_t goneAt = monotonicMs();
  ASSERT_TRUE(awaitCondition([&] { return monotonicMs() - goneAt > 4 * 3000; }, 60s));
  EXPECT_EQ(ExistError(w, kErrRixExtio), 1);
  auto lineLogs = [this] {
    std::string lines;
    for (const std::string& l : root.platform().logLines())
      if (l.find("EXT IO") != std::string::npos || l.find("error: error") != std::string::npos)
        lines += l + "\n";
    return lines;
  };
  const std::string whileGone = lineLogs();
  EXPECT_EQ(std::count(whileGone.begin(), whileGone.end(), '\n'), 1) << whileGone;
  EXPECT_TRUE(logged("error: EXT IO line /dev/ZARNSER hung up (", false)) << whileGone;

  TransceiverSimulator back(kSpeed);
  back.setFrequency(7100000);
  std::string error;
  ASSERT_TRUE(back.start(&error)) << error;
  ASSERT_TRUE(back.linkAt(root.path("/dev/ZARNSER"), &error)) << error;
  ASSERT_TRUE(awaitEntry(3, 7100000));
  EXPECT_GE(w.trx.serFD, 0);
  EXPECT_TRUE(logged("info: EXT IO line /dev/ZARNSER open again after", false));
  // The data is there again: error 8 goes, and commands reach the new radio.
  EXPECT_TRUE(awaitCondition([&] { return ExistError(w, kErrRixExtio) == 0; }, 20s));
  w.station.PowerCmdWatts = 2500;
  w.station.PowerCmdFlags = 0x01;
  EXPECT_TRUE(back.waitForCommands([](const auto& c) { return !c.empty(); }, 20s));
  EXPECT_EQ(back.commands(), std::vector<std::string>{"TQ2500;"});
  const std::string all = lineLogs();
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2) << all;
  w.setup->EnableRixLink = '0';
  link.join();
}

TEST_F(RixLinkThread, AnUnopenablePortRaisesErrorTwentyFive) {
  copyText(w.setup->SerPort, "/dev/NOSUCH");
  Serial(w);  // returns at once
  EXPECT_EQ(ExistError(w, kErrSerPortOpen), 1);
  EXPECT_TRUE(logged("Unable to open device /dev/NOSUCH"));
}

TEST_F(RixLinkThread, BrokenStreamsAreSurvived) {
  start(true);
  ASSERT_TRUE(awaitEntry(3, 14074000));
  struct Case {
    const char* what;
    TransceiverFault fault;
    const char* traced;
  } cases[] = {
      {"type byte 15", TransceiverFault::kTypeAbove14, nullptr},
      {"garbage between messages", TransceiverFault::kGarbage, nullptr},
      {"length 0xFFFF", TransceiverFault::kLengthTooLong, "ERROR dataLength 65535   FFFF"},
      {"short payload", TransceiverFault::kShortPayload, nullptr},
      {"stops within a body", TransceiverFault::kStopMidBody, "TIMEOUT EXT IO 3"},
  };
  uint32_t hz = 3500000;
  for (const Case& c : cases) {
    w.errors.errLinkTimer = 0;
    const size_t from = root.platform().traceText().size();
    trx.injectFault(c.fault);
    if (c.traced != nullptr) {
      EXPECT_TRUE(awaitHoldingOffNothing(c.traced, from)) << c.what;
    }
    trx.setStreaming(true);
    hz += 1000;
    trx.setFrequency(hz);
    EXPECT_TRUE(awaitEntry(3, static_cast<int32_t>(hz))) << c.what;
  }
}

TEST_F(RixLinkThread, AHeldLockLeavesRecordAndCopyUnchanged) {
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    std::lock_guard<std::mutex> lock(w.trx.serMut);
    held = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(awaitCondition([&] { return held.load(); }, 20s));
  std::string payload = TransceiverSimulator::parameterPayload(trx.state(), false);
  storeParameters(w, static_cast<int>(payload.size()),
                  reinterpret_cast<const uint8_t*>(payload.data()));
  int32_t copy[kRixParams];
  for (int32_t& e : copy) e = -5;
  getParameters(copy, w);
  release = true;
  holder.join();
  EXPECT_EQ(copy[3], -5);
  EXPECT_EQ(entry(3), 0);
  EXPECT_TRUE(logged("serMut mutex cannot be locked"));
  // The first message still clears the record when it gets through.
  storeParameters(w, static_cast<int>(payload.size()),
                  reinterpret_cast<const uint8_t*>(payload.data()));
  EXPECT_EQ(entry(3), 14074000);
}

}  // namespace

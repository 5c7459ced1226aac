// The FT-817 link against the simulated radio on a pseudo-terminal: it
// follows the dial, rides out silence, bad BCD and short replies, and
// reports a port it cannot use.
#include "links/cat_serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/defaults.h"
#include "core/works.h"
#include "ft817_radio.h"
#include "platform/platform.h"
#include "support/await.h"
#include "support/fresh_works.h"

namespace {

using namespace std::chrono_literals;
using sim::Ft817Fault;
using testing_support::awaitCondition;

// How often `text` occurs in `all`.
size_t occurrences(const std::string& all, const std::string& text) {
  size_t n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

class CatSerialLink : public testing_support::FreshWorks, public testing::Test {
 protected:
  // A 1.5 s time-out lasts 75 ms: long beside a pseudo-terminal's answer.
  CatSerialLink() : FreshWorks(20.0) {
    w.setup->EnableCatSerial = '1';
    copyText(w.setup->CatSerialPort, kDefaultCatSerialPort);
  }
  ~CatSerialLink() override { stop(); }

  void plugRadio(uint32_t hz = 14070000) {
    radio = std::make_unique<sim::Ft817Simulator>(hz, 0x01);
    ASSERT_TRUE(radio->start());
    ASSERT_TRUE(radio->linkAt(root.path("/dev/ZARN817")));
  }
  void start() {
    link_ = std::thread([this] { CatSerial(w); });
  }
  void stop() {
    w.setup->EnableCatSerial = '0';
    if (link_.joinable()) link_.join();
  }
  bool follows(int32_t hz) {
    return awaitCondition([&] { return w.trx.CatFrequency == hz; }, 30s);
  }
  size_t timeouts() {
    return occurrences(root.platform().traceText(), "<<<<<<<<<<<<<<<<<<<<TIMEOUT SERIAL CAT!!!!\n");
  }

  std::unique_ptr<sim::Ft817Simulator> radio;

 private:
  std::thread link_;
};

TEST_F(CatSerialLink, FollowsTheDialAndTheMode) {
  plugRadio(14234500);
  start();
  ASSERT_TRUE(follows(14234500));
  EXPECT_EQ(w.trx.CatMode, 0x01);
  EXPECT_GT(w.trx.catSerFD, 0);
  EXPECT_TRUE(logged("info: Init CATSerial Port /dev/ZARN817", true));
  EXPECT_TRUE(traced("---------------- OK works->catSerFD="));
  for (uint32_t hz : {7074000u, 3573000u, 28074000u}) {
    radio->setFrequency(hz);
    EXPECT_TRUE(follows(static_cast<int32_t>(hz))) << hz;
  }
  radio->setMode(0x0C);
  EXPECT_TRUE(awaitCondition([&] { return w.trx.CatMode == 0x0C; }, 30s));
  stop();
  EXPECT_EQ(w.trx.catSerFD, 0);
  EXPECT_EQ(w.proc.fatalError, 0);
}

TEST_F(CatSerialLink, SilenceTimesOutAndAsksAgain) {
  plugRadio(7074000);
  start();
  ASSERT_TRUE(follows(7074000));
  radio->injectFault(Ft817Fault::kSilence, -1);
  radio->setFrequency(14200000);  // unheard while the radio is silent
  const int asked = radio->requests();
  ASSERT_TRUE(awaitCondition([&] { return timeouts() >= 3; }, 60s));
  EXPECT_GE(radio->requests(), asked + 3);
  EXPECT_EQ(w.trx.CatFrequency, 7074000);
  radio->clearFaults();
  EXPECT_TRUE(follows(14200000));
}

TEST_F(CatSerialLink, BadRepliesLeaveTheFrequency) {
  struct Case {
    Ft817Fault fault;
    const char* sign;  // what the link says about it
  } cases[] = {
      {Ft817Fault::kInvalidBcd, "CAT FT817 freq not decoded :  "},
      {Ft817Fault::kShortReply, "<<<<<<<<<<<<<<<<<<<<TIMEOUT SERIAL CAT!!!!\n"},
  };
  plugRadio(7074000);
  start();
  ASSERT_TRUE(follows(7074000));
  uint32_t hz = 7074000;
  for (const Case& c : cases) {
    const size_t before = occurrences(root.platform().traceText(), c.sign);
    const int asked = radio->requests();
    radio->injectFault(c.fault, 2);
    radio->setFrequency(hz += 1000);
    ASSERT_TRUE(radio->waitForRequests(asked + 2, 30s));
    EXPECT_TRUE(awaitCondition(
        [&] { return occurrences(root.platform().traceText(), c.sign) > before; }, 30s));
    // The next good reply lines up with its request again.
    EXPECT_TRUE(follows(static_cast<int32_t>(hz))) << c.sign;
  }
}

// The radio goes away (its side of the line closes, as an adapter pulled
// out) and comes back on a new terminal behind the same path: the link logs
// the loss once and then once a minute, shows the port's error until the
// line is back, opens the path again every 3 s and follows the radio that
// came back.
TEST_F(CatSerialLink, AHungUpLineIsReopenedAndTheRadioThatCameBackIsFollowed) {
  plugRadio(7074000);
  start();
  ASSERT_TRUE(follows(7074000));
  radio->stop();
  ASSERT_TRUE(awaitCondition([&] { return w.proc.fatalError == 2; }, 30s));
  EXPECT_EQ(w.proc.fatalText.get(), "CAT: Unable to open device /dev/ZARN817");
  EXPECT_EQ(w.trx.catSerFD, -1);
  // Gone for more than a minute of the link's clock.
  const int64_t goneAt = monotonicMs();
  ASSERT_TRUE(awaitCondition([&] { return monotonicMs() - goneAt > 70000; }, 60s));
  const int64_t gone = monotonicMs() - goneAt;
  auto lineLogs = [this] {
    std::string lines;
    for (const std::string& l : root.platform().logLines())
      if (l.find("CAT") != std::string::npos || l.find("timeout") != std::string::npos)
        lines += l + "\n";
    return lines;
  };
  const std::string whileGone = lineLogs();
  EXPECT_EQ(occurrences(whileGone, "error: CAT serial line /dev/ZARN817 hung up ("), 1u)
      << whileGone;
  const size_t reminders =
      occurrences(whileGone, "error: CAT serial line /dev/ZARN817 still gone after");
  EXPECT_GE(reminders, 1u) << whileGone;
  EXPECT_LE(reminders, static_cast<size_t>(gone / 60000)) << whileGone;
  EXPECT_EQ(occurrences(whileGone, "error: "), 1 + reminders) << whileGone;
  EXPECT_EQ(w.trx.CatFrequency, 7074000);

  plugRadio(14200000);
  ASSERT_TRUE(follows(14200000));
  EXPECT_GT(w.trx.catSerFD, 0);
  EXPECT_TRUE(logged("info: CAT serial line /dev/ZARN817 open again after", false));
  // The page's error is cleared as Retry clears it.
  EXPECT_EQ(w.proc.fatalError, -1);
  EXPECT_EQ(occurrences(lineLogs(), "error: "), 1 + reminders);
  stop();
  EXPECT_EQ(w.trx.catSerFD, 0);
}

TEST(CatSerialPort, AnUnusablePortIsAFatalError) {
  struct Case {
    const char* what;
    bool plainFile;  // a file that is no terminal; else nothing at the path
    const char* shown;
  } cases[] = {
      {"no device", false, "CAT: Unable to open device /dev/ZARN817"},
      {"not a serial line", true, "CAT: Unable to set comm port /dev/ZARN817"},
  };
  for (const Case& c : cases) {
    testing_support::FreshWorks f;
    if (c.plainFile) f.root.write("/dev/ZARN817", "");
    f.w.setup->EnableCatSerial = '1';
    copyText(f.w.setup->CatSerialPort, kDefaultCatSerialPort);
    CatSerial(f.w);  // returns at once
    EXPECT_EQ(f.w.proc.fatalError, 2) << c.what;
    EXPECT_EQ(f.w.proc.fatalText.get(), c.shown) << c.what;
    EXPECT_TRUE(f.logged(std::string("error: ") + (c.shown + 5), true)) << c.what;
    EXPECT_EQ(f.w.trx.catSerFD, 0) << c.what;
  }
}

}  // namespace

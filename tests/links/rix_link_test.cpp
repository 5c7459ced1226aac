// The transceiver data link's receive step and its commands, over a socket
// pair standing in for the line: what each message makes the link read,
// decode and send back.
#include "links/rix_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/works.h"
#include "links/rix_params.h"
#include "protection/errors.h"
#include "support/fresh_works.h"
#include "transceiver.h"

namespace {

using sim::TransceiverSimulator;
using sim::TransceiverState;

class RixLinkStep : public testing_support::FreshWorks, public testing::Test {
 protected:
  void SetUp() override {
    // The link owns fds_[0] as its line (serFD below), while the test plays the transceiver on
    // fds_[1]. The socket pair is a stream, so a message may be read in pieces, as it would be on
    // a serial line.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    // fds_[1] is non-blocking so that sent() stops with -1 once nothing is queued instead of
    // waiting forever.
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    w.trx.serFD = fds_[0];
    // The link is enabled, work mode 1 is set and ErrInhibit is cleared so that errors are listed
    // from the first step; OutsideWorkModeOneTheTimeOutRaisesNoError changes only the work mode.
    w.setup->EnableRixLink = '1';
    w.op.ModeWorkIdx = 1;
    w.errors.ErrInhibit = 0;
  }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  void transceiverSends(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the link wrote to the transceiver so far.
  std::string sent() {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds_[1], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // The same silent_ member is passed on every step for the whole test.
  bool step() { return rixReceiveStep(w, silent_); }
  int32_t entry(int i) {
    // The array is zeroed and holds kRixParams entries, so i must be below kRixParams.
    int32_t p[kRixParams] = {};
    getParameters(p, w);
    return p[i];
  }

  int fds_[2] = {-1, -1};
  int64_t silent_ = 0;
  TransceiverState rig;
};

TEST_F(RixLinkStep, PendingCommandsGoOutAfterAMessageInTheirOrder) {
  struct Case {
    const char* what;
    uint8_t tune, test, power;
    std::string sent;
    uint8_t tuneAfter, testAfter, powerAfter;
    int delayAfter;
  } cases[] = {
      {"nothing asked", 0, 0, 0, "", 0, 0, 0, 0},
      {"tuner asks for receive", 0x04, 0, 0, "RX;", 0x08, 0, 0, 0},
      {"tuner asks for a carrier", 0x10 | 0x20, 0, 0, "TU120;TX2;", 0x10 | 0x40, 0, 0, 0},
      {"both, receive first", 0x24, 0, 0, "RX;TU120;TX2;", 0x48, 0, 0, 0},
      {"TX test off", 0, 0x01, 0, "RX;", 0, 0x00, 0, 30},
      {"TX test on", 0, 0x03, 0, "TU120;TX2;", 0, 0x02, 0, 0},
      {"TX test on, antenna not yet confirmed", 0, 0x13, 0, "", 0, 0x13, 0, 0},
      {"TX test on, antenna confirmed", 0, 0x33, 0, "TU120;TX2;", 0, 0x32, 0, 0},
      {"drive power", 0, 0, 0x01, "TQ2500;", 0, 0, 0x02, 0},
      {"all of them", 0x24, 0x03, 0x01, "RX;TU120;TX2;TU120;TX2;TQ2500;", 0x48, 0x02, 0x02, 0},
  };
  // Each case sets all three flag groups afresh and checks them after one step. For example, tune
  // 0x24 sends "RX;" then "TU120;TX2;" and leaves 0x48, and TX test 0x13 sends nothing and stays
  // 0x13 because 0x20 is missing.
  for (const Case& c : cases) {
    w.tuner.TuneRixFlags = c.tune;
    w.trx.TxTestFlags = c.test;
    w.station.PowerCmdFlags = c.power;
    // With 2500 W the command is "TQ2500;"; MessageKinds gets "TQ0300;" from 300 W, so the watts
    // go out as four digits.
    w.station.PowerCmdWatts = 2500;
    // The delay is reset in every case, so only "TX test off" shows the 30 the link sets.
    w.trx.TxTestDelay = 0;
    // A parameter message is fed before each step because the pending commands go out only after a
    // received message.
    transceiverSends(TransceiverSimulator::parameterMessage(rig, false));
    ASSERT_TRUE(step());
    EXPECT_EQ(sent(), c.sent) << c.what;
    EXPECT_EQ(w.tuner.TuneRixFlags, c.tuneAfter) << c.what;
    EXPECT_EQ(w.trx.TxTestFlags, c.testAfter) << c.what;
    EXPECT_EQ(w.station.PowerCmdFlags, c.powerAfter) << c.what;
    EXPECT_EQ(w.trx.TxTestDelay, c.delayAfter) << c.what;
  }
  // These trace checks run after the whole table, so each line needs to appear in only one of the
  // cases.
  EXPECT_TRUE(traced("SENT RIX RX;! (0x4)\n"));
  EXPECT_TRUE(traced("SENT RIX TX2;! (0x30)\n"));
  EXPECT_TRUE(traced("SENT RIX RX...\n"));
  EXPECT_TRUE(traced("SENT RIX TX2...\n"));
  EXPECT_TRUE(traced("--------------- SENT POWER TQ;! (TQ2500;)\n"));
}

TEST_F(RixLinkStep, TheCarrierWaitsForTheAntennaConfirmation) {
  w.trx.TxTestFlags = 0x13;
  // A spectrum message releases the commands as well as a parameter message does.
  transceiverSends(TransceiverSimulator::spectrumMessage(rig, 1));
  ASSERT_TRUE(step());
  EXPECT_EQ(sent(), "");
  w.trx.TxTestFlags |= 0x20;  // the board confirmed the input antenna
  transceiverSends(TransceiverSimulator::spectrumMessage(rig, 2));
  ASSERT_TRUE(step());
  EXPECT_EQ(sent(), "TU120;TX2;");
}

TEST_F(RixLinkStep, MessageKinds) {
  w.station.PowerCmdWatts = 300;
  const std::string params = TransceiverSimulator::parameterPayload(rig, false);
  struct Case {
    const char* what;
    std::string bytes;
    bool commands;    // the pending command goes out
    size_t leftOver;  // bytes the link leaves unread
    bool error3;
  } cases[] = {
      {"type 15 is skipped", "\x0F", false, 0, false},
      {"type 255 is skipped", "\xFF", false, 0, false},
      {"parameters", TransceiverSimulator::parameterMessage(rig, false), true, 0, false},
      {"spectrum", TransceiverSimulator::spectrumMessage(rig, 3), true, 0, false},
      {"type 2: Error3, no payload read", std::string("\x02") + "2" + "0100" + "XY", true, 2, true},
      {"type 1 with subtype 0", std::string("\x01") + "0" + "3100" + "XYZ", true, 3, false},
      {"type 0 with subtype 1", std::string("\x00", 1) + "1" + "0040" + "XYZ", true, 3, false},
  };
  for (const Case& c : cases) {
    // Error3 is judged only from a log line written during this case, and only from the last one.
    const size_t logFrom = root.platform().logLines().size();
    // A sent power command moves the flags to 0x02 (see the first test), so 0x01 is set again
    // before every case.
    w.station.PowerCmdFlags = 0x01;
    transceiverSends(c.bytes);
    ASSERT_TRUE(step()) << c.what;
    EXPECT_EQ(sent(), c.commands ? "TQ0300;" : "") << c.what;
    std::vector<std::string> lines = root.platform().logLines();
    bool error3 = lines.size() > logFrom && lines.back().find("Error3") != std::string::npos;
    EXPECT_EQ(error3, c.error3) << c.what;
    // What the link left unread on its own end, cleared for the next case.
    int avail = 0;
    // FIONREAD counts the bytes still queued on the link's own end, which are the ones this step
    // did not read.
    ioctl(fds_[0], FIONREAD, &avail);
    EXPECT_EQ(static_cast<size_t>(avail), c.leftOver) << c.what;
    char buf[16];
    if (avail > 0) {
      // The leftover bytes are drained so the next case starts at a message boundary; 16 bytes
      // cover the largest leftOver of 3.
      ASSERT_EQ(read(fds_[0], buf, sizeof buf), avail);
    }
  }
  // Entry 3 carries the frequency that the simulator's parameters report.
  EXPECT_EQ(entry(3), 14074000);
  // Trace position 427 comes from payload byte 512 and is stored as the byte minus 192; for
  // example, 180 gives -12.
  EXPECT_FLOAT_EQ(
      w.trx.spectrumTrace[427],
      static_cast<uint8_t>(TransceiverSimulator::spectrumPayload(rig, 3)[512]) - 192.0f);
}

TEST_F(RixLinkStep, RemoteFramesGoToTheirSenders) {
  static int parLength, spectrumLength, spectrumFirst;
  // Captureless lambdas cannot reach locals, so results go through statics, which are reset here
  // because statics outlive a single test.
  parLength = spectrumLength = spectrumFirst = -1;
  w.services.sendWebSockSerParFrame = [](Works&, const uint8_t*, int n) { parLength = n; };
  w.services.sendWebSockSerSpectrFrame = [](Works&, const uint8_t* out, int n) {
    spectrumLength = n;
    spectrumFirst = out[0];
  };
  rig.modeA = 6;
  rig.modeOffsetHz = 376;
  transceiverSends(TransceiverSimulator::parameterMessage(rig, false));
  ASSERT_TRUE(step());
  EXPECT_EQ(parLength, 31);
  // The remote client has not asked for this link's spectrum.
  w.setup->EnableFFTlevel = '1';
  transceiverSends(TransceiverSimulator::spectrumMessage(rig, 4));
  ASSERT_TRUE(step());
  EXPECT_EQ(spectrumLength, -1);
  w.setup->EnableFFTlevel = '0';
  transceiverSends(TransceiverSimulator::spectrumMessage(rig, 4));
  ASSERT_TRUE(step());
  EXPECT_EQ(spectrumLength, 854);
  EXPECT_EQ(spectrumFirst, static_cast<uint8_t>(TransceiverSimulator::spectrumPayload(rig, 4)[87]));

  // The transceiver switches its audio for the remote client off: the
  // playback ring starts over.
  static int resets;
  resets = 0;
  w.services.resetPlayback = [](Works&) { ++resets; };
  transceiverSends(TransceiverSimulator::parameterMessage(rig, false));
  ASSERT_TRUE(step());
  // A message with the audio still on resets nothing; only the switch off does, and it leaves
  // entry 22 at -1.
  EXPECT_EQ(resets, 0);
  rig.audioOn = false;
  transceiverSends(TransceiverSimulator::parameterMessage(rig, false));
  ASSERT_TRUE(step());
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(entry(22), -1);
}

TEST_F(RixLinkStep, AMessageCutShortEndsWhenTheLinkIsSwitchedOff) {
  std::string m = TransceiverSimulator::spectrumMessage(rig, 5);
  // Only 300 bytes arrive, and the link is then disabled, so the step gives up on the rest and
  // returns false.
  transceiverSends(m.substr(0, 300));
  w.setup->EnableRixLink = '0';
  EXPECT_FALSE(step());
}

TEST_F(RixLinkStep, SilenceRaisesErrorEightOncePerHoldOff) {
  // The platform runs 1000 times faster: each step waits 50 ms of its clock.
  while (!traced("TIMEOUT EXT IO 1")) ASSERT_TRUE(step());
  EXPECT_EQ(ExistError(w, kErrRixExtio), 1);
  // 2000 is the hold-off; while it is non-zero a further silence is not traced again.
  EXPECT_EQ(w.errors.errLinkTimer, 2000);
  const size_t from = root.platform().traceText().size();
  // 100 steps of 50 ms make the 5 s of silence.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(step());  // 5 s of silence
  EXPECT_EQ(root.platform().traceText().find("TIMEOUT EXT IO", from), std::string::npos);
  w.errors.errLinkTimer = 0;  // the display loop counted the hold-off down
  // The search starts at `from`, so only a report made after the timer was cleared ends the loop.
  while (root.platform().traceText().find("TIMEOUT EXT IO 1", from) == std::string::npos)
    ASSERT_TRUE(step());
}

TEST_F(RixLinkStep, OutsideWorkModeOneTheTimeOutRaisesNoError) {
  w.op.ModeWorkIdx = 0;
  while (!traced("TIMEOUT EXT IO 1")) ASSERT_TRUE(step());
  EXPECT_EQ(ExistError(w, kErrRixExtio), 0);
}

}  // namespace

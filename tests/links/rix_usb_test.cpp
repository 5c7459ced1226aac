// The completion callback of the receiver's transfers, driven by hand: the
// Divide countdown, the scaling of the samples, the error count and the
// stop after 11 failed transfers.
#include "links/rix_usb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "protection/errors.h"
#include "support/fresh_works.h"
#include "usb_receiver.h"

namespace {

// The simulated receiver, but every resubmission is only counted.
class CountingBus : public sim::UsbReceiver {
 public:
  int submits = 0;
  int answer = plat::kUsbSuccess;
  // Every resubmission from cb_in lands here, so bus.submits counts them and `answer` decides
  // whether the resubmission fails.
  int submitTransfer(plat::UsbTransfer*) override {
    ++submits;
    return answer;
  }
};

struct Spectra {
  // The spectrum sender is a captureless lambda, so the lengths it sees are kept in a static that
  // the fixture clears.
  static inline std::vector<int> lengths;
};

class CbIn : public testing::Test, public testing_support::FreshWorks {
 protected:
  CbIn() {
    // The counting bus is installed before anything runs, so no transfer reaches the simulated
    // receiver itself.
    plat::installUsbBus(&bus);
    ResetRixUsb(u);
    // These offsets enter recalc as 10^((21.4 - globalOffset + LP ? lpOffset : 0) / 20); for
    // example, LP 0 gives 10^(15.4/20) ≈ 5.888.
    u.globalOffset = 6.0f;
    u.lpOffset = 3.5f;
    // inFlight 1 is the single transfer t; a stop after failures lowers it to 0.
    u.inFlight = 1;
    // Errors count from the start (no start-up hold-off).
    w.errors.ErrInhibit = 0;
    w.setup->EnableFFT = '1';
    w.setup->EnableFFTlevel = '1';
    w.setup->Enable1600 = '0';
    // With Divide 4, transfers 1, 5 and 9 give spectra; the spectrum also needs EnableFFT and
    // EnableFFTlevel set to '1' and a connected client.
    w.ui.Divide = 4;
    w.remote.wsConnected = 1;
    Spectra::lengths.clear();
    w.services.sendWebSockSerSpectrFrame = [](Works&, const uint8_t*, int count) {
      Spectra::lengths.push_back(count);
    };
    // The context holds a pointer to w.ui.Divide rather than a copy, so a test that changes Divide
    // is seen by the next callback.
    context = {&w, &w.ui.Divide, samples.data(), kRixTransferValues};
    plat::fillBulkTransfer(&t, reinterpret_cast<plat::UsbHandle*>(1), kRixEndpoint, buffer.data(),
                           kRixTransferBytes, cb_in, &context, kRixTransferTimeoutMs);
  }
  ~CbIn() override { plat::installUsbBus(nullptr); }

  // The transfer comes back with `status`; a completed one full of `value`.
  void complete(plat::UsbTransferStatus status, int32_t value = 1000) {
    t.status = status;
    // Only a completed transfer carries data; every failed status comes back with length 0.
    t.actualLength = status == plat::kUsbTransferCompleted ? kRixTransferBytes : 0;
    for (int i = 0; i < kRixTransferBytes; i += 4)
      for (int b = 0; b < 4; ++b) buffer[i + b] = static_cast<uint8_t>(uint32_t(value) >> (8 * b));
    cb_in(&t);
  }

  CountingBus bus;
  RixUsb& u = rixUsb();
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kRixTransferBytes);
  std::vector<float> samples = std::vector<float>(kRixTransferValues);
  RixTransferContext context;
  plat::UsbTransfer t;
};

TEST_F(CbIn, DivideFourTurnsTransfersOneFiveAndNineIntoSpectra) {
  std::vector<int> spectraAfter;
  for (int n = 1; n <= 12; ++n) {
    size_t before = Spectra::lengths.size();
    complete(plat::kUsbTransferCompleted);
    if (Spectra::lengths.size() != before) spectraAfter.push_back(n);
  }
  EXPECT_EQ(spectraAfter, (std::vector<int>{1, 5, 9}));
  EXPECT_EQ(Spectra::lengths, (std::vector<int>{854, 854, 854}));
  // Every completed transfer is resubmitted, including those that give no spectrum, which makes 12
  // submits for 12 transfers.
  EXPECT_EQ(bus.submits, 12);
  EXPECT_EQ(u.spectra, 3);
}

TEST_F(CbIn, TheCountdownFollowsDivideAndSkipsTheFftWithoutAClient) {
  struct Case {
    const char* what;
    int32_t divide;
    char level;
    int32_t connected;
    std::vector<int> expected;  // transfers 1..8 that give a spectrum
  };
  const Case cases[] = {
      {"Divide 2", 2, '1', 1, {1, 3, 5, 7}},
      {"Divide 1", 1, '1', 1, {1, 2, 3, 4, 5, 6, 7, 8}},
      // Divide 0 (a "ZARNFD" with 0) counts as 1 instead of stopping the
      // spectra for good.
      {"Divide 0", 0, '1', 1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"EXT IO source", 4, '0', 1, {}},
      {"no client", 4, '1', 0, {}},
  };
  for (const Case& c : cases) {
    // The state is reset in every case so the countdown starts again, and transfer 1 gives the
    // first spectrum.
    ResetRixUsb(u);
    u.inFlight = 1;
    Spectra::lengths.clear();
    w.ui.Divide = c.divide;
    w.setup->EnableFFTlevel = c.level;
    w.remote.wsConnected = c.connected;
    std::vector<int> got;
    for (int n = 1; n <= 8; ++n) {
      size_t before = Spectra::lengths.size();
      complete(plat::kUsbTransferCompleted);
      if (Spectra::lengths.size() != before) got.push_back(n);
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST_F(CbIn, FullScaleBecomesRecalcWithTheLpOffsetFromEntry39) {
  for (int lp : {0, 1}) {
    // The LP entry of the parameter record decides whether lpOffset is added.
    w.trx.RixParameters[kRixParamLp] = lp;
    complete(plat::kUsbTransferCompleted, 0x7FFFFFFF);
    const double recalc = std::pow(10.0, (21.4 - 6.0 + (lp ? 3.5 : 0.0)) / 20.0);
    EXPECT_NEAR(u.recalc, recalc, 1e-4) << "LP " << lp;
    // A full-scale positive value becomes recalc, about 5.888 with LP 0 and 10^(18.9/20) ≈ 8.810
    // with LP 1; INT32_MIN below becomes -recalc.
    EXPECT_NEAR(samples[0], recalc, recalc * 1e-6) << "LP " << lp;
    EXPECT_NEAR(samples[kRixTransferValues - 1], recalc, recalc * 1e-6);
  }
  complete(plat::kUsbTransferCompleted, INT32_MIN);
  EXPECT_NEAR(samples[1], -u.recalc, u.recalc * 1e-6);
}

TEST_F(CbIn, AShortTransferLeavesTheRestSilent) {
  samples.assign(samples.size(), 7.0f);
  t.status = plat::kUsbTransferCompleted;
  // 43 bytes hold ten whole 4-byte values; the three bytes of the torn one are dropped and samples
  // 10 onward are zeroed.
  t.actualLength = 4 * 10 + 3;  // ten whole values and a torn one
  // Bytes of 0x01 make each whole value 0x01010101, which is not zero after scaling.
  for (auto& b : buffer) b = 0x01;
  cb_in(&t);
  EXPECT_NE(samples[9], 0.0f);
  EXPECT_EQ(samples[10], 0.0f);
  EXPECT_EQ(samples[kRixTransferValues - 1], 0.0f);
}

TEST_F(CbIn, EveryFailedStatusIsLoggedAndCounted) {
  const struct {
    plat::UsbTransferStatus status;
    const char* line;
  } cases[] = {
      {plat::kUsbTransferError, "CB result: Error 1"},
      {plat::kUsbTransferTimedOut, "CB result: Timedout 2"},
      {plat::kUsbTransferCancelled, "CB result: Cancelled 3"},
      {plat::kUsbTransferStall, "CB result: Stalled 4"},
      {plat::kUsbTransferNoDevice, "CB result: Nodevice 5"},
      {plat::kUsbTransferOverflow, "CB result: Overflowed 6"},
      {static_cast<plat::UsbTransferStatus>(77), "CB result: Error 77"},
  };
  int n = 0;
  // Each status adds one to err_counter and logs its name with its number; the unknown 77 is
  // logged as "Error 77". Every transfer is still resubmitted.
  for (const auto& c : cases) {
    complete(c.status);
    EXPECT_EQ(u.err_counter, ++n);
    EXPECT_TRUE(logged(c.line)) << c.line;
  }
  EXPECT_EQ(bus.submits, n);
}

TEST_F(CbIn, ElevenFailuresInARowStopTheStreamAndACompletedTransferStartsTheCountAgain) {
  for (int i = 0; i < 10; ++i) complete(plat::kUsbTransferStall);
  EXPECT_EQ(u.err_counter, 10);
  complete(plat::kUsbTransferCompleted);
  EXPECT_EQ(u.err_counter, 0);
  for (int i = 0; i < 10; ++i) complete(plat::kUsbTransferTimedOut);
  // The 21 submits are 10 stalls, the good transfer and 10 time-outs, and the stream still has one
  // transfer in flight.
  EXPECT_EQ(bus.submits, 21);
  EXPECT_EQ(u.inFlight, 1);
  // The eleventh is not submitted again.
  complete(plat::kUsbTransferOverflow);
  EXPECT_EQ(u.err_counter, kRixMaxErrors);
  EXPECT_EQ(bus.submits, 21);
  EXPECT_EQ(u.inFlight, 0);
  EXPECT_TRUE(logged("libusb_err_counter (11), rix_usb.cpp:"));
}

TEST_F(CbIn, AFailedResubmissionEndsTheStream) {
  bus.answer = plat::kUsbErrorNoDevice;
  complete(plat::kUsbTransferNoDevice);
  // The failed resubmission (-4) marks the stream failed and drops the transfer from flight even
  // though err_counter is far below the limit.
  EXPECT_TRUE(u.failed);
  EXPECT_EQ(u.inFlight, 0);
  EXPECT_TRUE(logged("libusb_submit_transfer failed (-4)  rix_usb.cpp:"));
}

TEST_F(CbIn, WhileWindingDownNothingIsSubmittedAgain) {
  u.stopping = true;
  // When stopping, a returned transfer is only dropped from the in-flight count.
  complete(plat::kUsbTransferCancelled);
  EXPECT_EQ(bus.submits, 0);
  EXPECT_EQ(u.inFlight, 0);
}

TEST_F(CbIn, ExitRixreadRaisesErrorFiveAndBlocksRemoteOperation) {
  w.remote.RemoteBlocked = 0;
  ExitRixread(w);
  EXPECT_EQ(w.setup->EnableFFT, '0');
  EXPECT_EQ(w.remote.RemoteBlocked, 1);
  bool raised = false;
  // The position of the error in the list is not fixed, so all ErrCount entries are searched.
  for (int i = 0; i < w.errors.ErrCount; ++i) raised |= w.errors.ErrList[i] == kErrRemoteUsb;
  EXPECT_TRUE(raised);
}

}  // namespace

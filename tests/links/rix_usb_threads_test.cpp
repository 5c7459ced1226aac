// The RIXRead thread against the simulated receiver: the search, the
// calibration and the stream, spectra with the carrier where it is, the
// stop after 11 failed transfers, the unplugged receiver, refused models.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "links/rix_usb.h"
#include "protection/errors.h"
#include "support/await.h"
#include "support/fresh_works.h"
#include "usb_receiver.h"

namespace {

using namespace std::chrono_literals;
using testing_support::awaitCondition;

// The spectra the thread sent, as the remote server would take them.
struct Sent {
  static inline std::mutex m;
  static inline std::vector<std::vector<uint8_t>> spectra;
  static size_t count() {
    std::lock_guard<std::mutex> lock(m);
    return spectra.size();
  }
  static std::vector<uint8_t> last() {
    std::lock_guard<std::mutex> lock(m);
    return spectra.empty() ? std::vector<uint8_t>{} : spectra.back();
  }
};

class RixReadThread : public testing::Test, public testing_support::FreshWorks {
 protected:
  RixReadThread() {
    plat::installUsbBus(&rx);
    // Errors count from the start (no start-up hold-off).
    w.errors.ErrInhibit = 0;
    w.setup->EnableFFT = '1';
    w.setup->EnableFFTlevel = '1';
    w.setup->Enable1600 = '0';
    w.ui.Divide = 4;
    w.remote.wsConnected = 1;
    {
      std::lock_guard<std::mutex> lock(Sent::m);
      Sent::spectra.clear();
    }
    w.services.sendWebSockSerSpectrFrame = [](Works&, const uint8_t* data, int count) {
      std::lock_guard<std::mutex> lock(Sent::m);
      Sent::spectra.emplace_back(data, data + count);
    };
  }
  ~RixReadThread() override {
    stop();
    plat::installUsbBus(nullptr);
  }
  void start() {
    ended = false;
    thread = std::thread([this] {
      RIXRead(w);
      ended = true;
    });
  }
  void stop() {
    w.setup->EnableFFT = '0';
    if (thread.joinable()) thread.join();
  }
  bool awaitEnd() {
    return awaitCondition([this] { return ended.load(); }, 30s);
  }
  bool errorFive() {
    std::lock_guard<std::mutex> lock(w.errors.errMutex);
    for (int i = 0; i < w.errors.ErrCount; ++i)
      if (w.errors.ErrList[i] == kErrRemoteUsb) return true;
    return false;
  }
  // Ended through ExitRixread, with the receiver closed and nothing left
  // in flight.
  void expectExited() {
    EXPECT_TRUE(errorFive());
    EXPECT_EQ(w.setup->EnableFFT, '0');
    EXPECT_EQ(w.remote.RemoteBlocked, 1);
    const sim::UsbReceiverStatus s = rx.status();
    EXPECT_FALSE(s.open);
    EXPECT_EQ(s.inFlight, 0);
  }

  sim::UsbReceiver rx;
  std::thread thread;
  std::atomic<bool> ended{false};
};

TEST_F(RixReadThread, StreamsSpectraWithTheCarrierWhereItIs) {
  rx.clearCarriers();
  // 18750 Hz is bin 200 of the 2048-point transform (93.75 Hz a bin):
  // centred bin 1224, sent position (1224 - 170) / 2 = 527.
  rx.addCarrier({18750.0, -40.0});
  start();
  ASSERT_TRUE(awaitCondition([] { return Sent::count() >= 3; }, 30s));
  std::vector<uint8_t> s = Sent::last();
  ASSERT_EQ(s.size(), 854u);
  EXPECT_EQ(std::max_element(s.begin(), s.end()) - s.begin(), 527);
  // The level: -40 dBFS, the window's coherent gain (-2.9 dB) and recalc
  // (21.4 - 6 = +15.4 dB) give about -27.5 dB; the noise floor is far below.
  EXPECT_NEAR(s[527] - 192, -27.5, 1.5);
  EXPECT_LT(s[100] - 192, -90);

  // The wide spectrum: 1706 bytes of 46.875 Hz bins, the carrier at
  // centred bin 2048 + 400 of 4096, sent position (2448 - 341) / 2 =
  // 1053.5, between 1053 and 1054.
  w.setup->Enable1600 = '1';
  ASSERT_TRUE(awaitCondition([] { return Sent::last().size() == 1706; }, 30s));
  s = Sent::last();
  const auto peak = std::max_element(s.begin(), s.end()) - s.begin();
  EXPECT_TRUE(peak == 1053 || peak == 1054) << peak;

  // The transceiver's own carrier, at the tuned frequency, while it
  // transmits: the middle of the narrow spectrum (position 427).
  w.setup->Enable1600 = '0';
  rx.setTransmitting([] { return true; });
  ASSERT_TRUE(awaitCondition(
      [] {
        std::vector<uint8_t> v = Sent::last();
        return v.size() == 854 && std::max_element(v.begin(), v.end()) - v.begin() == 427;
      },
      30s));

  stop();
  expectExited();
  for (const char* line : {"info: Operations init zarn-comms version 1.0",
                           "info: HVL Device Opened",
                           "info: Kernel Driver Active",
                           "info: Kernel Driver Detached",
                           "info: Interface claimed",
                           "info: USB Driver Version: 1.4",
                           "info: HW Version: 2.1",
                           "info: HVL RIX spectrum receiver",
                           "info: Serial: SIMRX-0127",
                           "info: Device caught",
                           "info: libusb devices list freed",
                           "info: Global Offset: 6.000000",
                           "info: LP Offset: 3.500000",
                           "info: ATT Offset: -18.000000",
                           "info: Stop FIFO",
                           "info: Init FIFO",
                           "info: SYN Enabled",
                           "info: libusb_alloc_transfer succedeed",
                           "info: libusb_submit_transfer succedeed",
                           "info: SYN transfer starting",
                           "info: libusb_handle events completed (0)",
                           "info: rix_usb.cpp Operations end"})
    EXPECT_TRUE(logged(line)) << line;
  EXPECT_TRUE(traced("Operations init zarn-comms version 1.0\n"));
  // The control requests, in their order.
  std::vector<std::string> want = {"FF 0000 0000 2", "A2 404C 0151 2", "A2 4000 0151 32",
                                   "A2 4028 0151 4", "A2 402C 0151 4", "A2 4030 0151 4",
                                   "E1 0000 E900 1", "E1 0000 E800 1", "E1 0001 E900 1"};
  EXPECT_EQ(rx.requests(), want);
}

TEST_F(RixReadThread, ElevenFailedTransfersStopTheStreamWithErrorFive) {
  start();
  ASSERT_TRUE(awaitCondition([this] { return rx.status().completed >= 2; }, 30s));
  rx.failTransfers(plat::kUsbTransferStall, 11);
  ASSERT_TRUE(awaitEnd());
  expectExited();
  EXPECT_TRUE(logged("libusb_err_counter (11), rix_usb.cpp:"));
  EXPECT_TRUE(logged("info: CB result: Stalled 4"));
  EXPECT_EQ(rixUsb().err_counter, kRixMaxErrors);
}

TEST_F(RixReadThread, TenFailedTransfersAreForgivenByTheNextGoodOne) {
  start();
  ASSERT_TRUE(awaitCondition([this] { return rx.status().completed >= 2; }, 30s));
  rx.failTransfers(plat::kUsbTransferTimedOut, 10);
  const int64_t before = rx.status().failed;
  ASSERT_TRUE(awaitCondition(
      [&] { return rx.status().failed >= before + 10 && rixUsb().err_counter == 0; }, 30s));
  EXPECT_FALSE(ended);
  EXPECT_EQ(w.setup->EnableFFT, '1');
}

TEST_F(RixReadThread, AnUnpluggedReceiverEndsTheThreadAndIsFoundAgainWhenBack) {
  start();
  ASSERT_TRUE(awaitCondition([this] { return rx.status().completed >= 2; }, 30s));
  rx.setPlugged(false);
  ASSERT_TRUE(awaitEnd());
  expectExited();
  // Whether a transfer came back "no device" first or a good one's
  // resubmission met the unplugged bus, the resubmission fails.
  EXPECT_TRUE(logged("libusb_submit_transfer failed (-4)  rix_usb.cpp:"));
  stop();

  // Still unplugged: nothing on the bus.
  w.setup->EnableFFT = '1';
  start();
  ASSERT_TRUE(awaitEnd());
  EXPECT_TRUE(logged("error: Cannot find HVL Device"));
  stop();

  rx.setPlugged(true);
  w.setup->EnableFFT = '1';
  const size_t spectraBefore = Sent::count();
  start();
  ASSERT_TRUE(awaitCondition([&] { return Sent::count() > spectraBefore; }, 30s));
  stop();
}

TEST_F(RixReadThread, TheMakersOtherModelsAreRefused) {
  const struct {
    uint16_t product;
    const char* line;
  } cases[] = {
      {kRixUsbProductK2, "error: HVL K2 is not a spectrum receiver"},
      {kRixUsbProductK1, "error: HVL K1 is not a spectrum receiver"},
      {0x1234, "error: HVL product 1234 is not a spectrum receiver"},
  };
  for (const auto& c : cases) {
    rx.setProduct(c.product);
    w.setup->EnableFFT = '1';
    start();
    ASSERT_TRUE(awaitEnd()) << c.line;
    stop();
    EXPECT_TRUE(logged(c.line)) << c.line;
    expectExited();
    EXPECT_EQ(rx.status().completed, 0);
  }
}

}  // namespace

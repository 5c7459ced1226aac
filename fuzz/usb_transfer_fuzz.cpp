// The USB receiver's transfer completion over arbitrary transfers: any
// status (named or not), any length (beyond the buffer too), any sample
// bytes, any calibration floats (NaN and infinities), Divide, the spectrum
// source, the width and a client logged in or not. Each input runs a few
// transfers through cb_in and the spectrum. Nothing may read or write out
// of bounds, and a spectrum sent holds 854 or 1706 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/works.h"
#include "fuzz_support.h"
#include "links/rix_usb.h"
#include "stand_in_services.h"
#include "usb_receiver.h"

namespace {

// The simulated receiver, with every resubmission taken or refused by the
// input instead of queued.
class FuzzBus : public sim::UsbReceiver {
 public:
  int answer = plat::kUsbSuccess;
  int submitTransfer(plat::UsbTransfer*) override { return answer; }
};

float floatAt(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Root();
  static FuzzBus* bus = [] {
    auto* b = new FuzzBus;
    plat::installUsbBus(b);
    return b;
  }();
  static Works* works = [] {
    auto* w = new Works(sim::StandInServices());
    InitGlobalVar(*w);
    w->services.sendWebSockSerSpectrFrame = [](Works&, const uint8_t* d, int count) {
      if (count != kRixSpectrumNarrow && count != kRixSpectrumWide) std::abort();
      volatile uint8_t sink = d[count - 1];
      (void)sink;
    };
    return w;
  }();
  constexpr size_t kHeader = 12;
  if (size < kHeader || size > 3 * kRixTransferBytes) return 0;
  Works& w = *works;
  RixUsb& u = rixUsb();
  ResetRixUsb(u);
  u.globalOffset = floatAt(data);
  u.lpOffset = floatAt(data + 4);
  const uint8_t flags = data[8];
  w.setup->EnableFFT = '1';
  w.setup->EnableFFTlevel = (flags & 1) ? '1' : '0';
  w.setup->Enable1600 = (flags & 2) ? '1' : (flags & 4) ? 'x' : '0';
  w.remote.wsConnected = (flags & 8) ? 1 : 0;
  w.trx.RixParameters[kRixParamLp] = (flags & 16) ? 1 : 0;
  bus->answer = (flags & 32) ? plat::kUsbErrorNoDevice : plat::kUsbSuccess;
  w.ui.Divide = static_cast<int8_t>(data[9]);
  const int transfers = 1 + data[10] % 6;
  data += kHeader;
  size -= kHeader;

  static std::vector<uint8_t> buffer(kRixTransferBytes);
  static std::vector<float> samples(kRixTransferValues);
  RixTransferContext context{&w, &w.ui.Divide, samples.data(), kRixTransferValues};
  plat::UsbTransfer t;
  plat::fillBulkTransfer(&t, nullptr, kRixEndpoint, buffer.data(), kRixTransferBytes, cb_in,
                         &context, kRixTransferTimeoutMs);
  size_t at = 0;
  for (int n = 0; n < transfers; ++n) {
    // Per transfer: a status byte, a length (16 bits, may exceed the
    // buffer), then its bytes, repeated over the buffer.
    uint8_t head[3] = {};
    for (uint8_t& b : head) b = size > 0 ? data[at++ % size] : 0;
    t.status = static_cast<plat::UsbTransferStatus>(static_cast<int8_t>(head[0]) % 9);
    t.actualLength = (head[1] | head[2] << 8) * 2 - 1000;
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = size > 0 ? data[(at + i) % size] : 0;
    u.inFlight = 1;
    cb_in(&t);
    if (u.inFlight < 0) std::abort();
  }
  volatile float sink = samples[0] + u.recalc;
  (void)sink;
  return 0;
}

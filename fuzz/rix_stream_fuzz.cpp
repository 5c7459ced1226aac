// The transceiver data link's receive loop over arbitrary bytes: type
// bytes, lengths up to 0xFFFF, truncated messages, then the decoders with
// payloads of every length up to 2000. Nothing may read or write out of
// bounds, hang, or leave serMut held.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/works.h"
#include "fuzz_support.h"
#include "links/rix_decode.h"
#include "links/rix_link.h"
#include "stand_in_services.h"

namespace {

void drain(int fd) {
  char buf[512];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Root();
  static Works* works = [] {
    auto* w = new Works(sim::StandInServices());
    InitGlobalVar(*w);
    w->errors.ErrInhibit = 0;
    w->op.ModeWorkIdx = 1;
    return w;
  }();
  Works& w = *works;
  if (size > 8192) return 0;
  w.setup->EnableRixLink = '1';
  w.setup->EnableFFTlevel = (size & 1) ? '0' : '1';
  if (size > 0) {
    w.tuner.TuneRixFlags = data[0];
    w.trx.TxTestFlags = data[size - 1];
    w.station.PowerCmdFlags = data[size / 2];
    w.station.PowerCmdWatts = static_cast<int32_t>(data[0]) * 100 - 1000;
  }
  w.errors.errLinkTimer = 0;

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  w.trx.serFD = fds[0];
  // The stream, then enough bytes above 14 to complete any message it
  // leaves open (1999 of payload and 5 of header) and be dropped after.
  std::vector<uint8_t> stream(data, data + size);
  stream.insert(stream.end(), kRixPayloadMax + 5, 0xFF);
  size_t written = 0;
  int64_t silent = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    if (written < stream.size()) {
      ssize_t n = write(fds[1], stream.data() + written, stream.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
    }
    int waiting = 0;
    ioctl(fds[0], FIONREAD, &waiting);
    if (waiting == 0 && written == stream.size()) break;
    if (!rixReceiveStep(w, silent)) std::abort();
    drain(fds[1]);
  }
  close(fds[0]);
  close(fds[1]);

  // The decoders on the raw bytes as one payload of any length.
  int length = static_cast<int>(size < kRixPayloadMax ? size : kRixPayloadMax);
  std::vector<uint8_t> payload(data, data + length);
  storeParameters(w, length, payload.data());
  storeFFT(w, length, payload.data());
  uint8_t out[kRixSpectrumBins];
  buildRemoteSpectrum(w.trx.RixParameters, length, payload.data(), out);
  if (!w.trx.serMut.try_lock()) std::abort();
  w.trx.serMut.unlock();
  volatile int sink = out[0] + w.trx.RixParameters[3] + static_cast<int>(w.trx.spectrumTrace[0]);
  (void)sink;
  return 0;
}

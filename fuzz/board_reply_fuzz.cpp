// The amplifier board's replies: the checksum check and the decoder over
// arbitrary bytes, handed over exactly as long as they are.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "amplink/command_link.h"
#include "amplink/linear_port.h"
#include "amplink/reply_decoder.h"
#include "amplink/status_text.h"
#include "core/works.h"
#include "fuzz_support.h"
#include "stand_in_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Root();
  static Works* works = [] {
    auto* w = new Works(sim::StandInServices());
    InitGlobalVar(*w);
    w->errors.ErrInhibit = 0;
    return w;
  }();
  Works& w = *works;
  // The bytes as the link holds them: CRC digits, then the text.
  std::vector<char> reply(data, data + size);
  char computed[3];
  volatile bool ok = ReplyCrcMatches(reply.data(), reply.size(), computed);
  (void)ok;
  if (size >= 2) {
    // Exactly the text after the digits, with nothing behind it.
    std::vector<char> text(reply.begin() + 2, reply.end());
    w.ui.EnablePwrPeak = size & 1;
    DecodeCatCmd(w, text.data(), static_cast<int>(size));
  }
  char status[kStatusTextLen];
  CreaBufferDiStato(w, status);
  int32_t s;
  while (PopCmdLinear(w, s)) {
  }
  volatile float sink = w.meas.SWR + w.meas.Temp1 + w.meas.PwrPeak + static_cast<float>(status[0]);
  (void)sink;
  return 0;
}

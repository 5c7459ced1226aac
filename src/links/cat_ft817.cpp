/*
 * Decodes the radio's five-byte frequency-and-mode reply for the serial CAT link. Four packed-BCD
 * bytes are checked and folded two decimal digits at a time, then scaled to hertz.
 */
#include "links/cat_ft817.h"

#include "core/works.h"
#include "platform/platform.h"

namespace {
constexpr int kAfterReplyMs = 20;
}  // namespace

int VerifyByteFreq(uint8_t b) { return (b >> 4) > 9 || (b & 0x0F) > 9 ? 1 : 0; }

int32_t Ft817Frequency(const uint8_t* bcd) {
  int32_t hz = 0;
  for (int i = 0; i < 4; ++i) {
    if (VerifyByteFreq(bcd[i]) != 0) return -1;
    // Example: 01 42 50 00 gives 1, 142, 14250 and 1425000, so the result is 14250000 Hz. The
    // largest value, 999999990, still fits in int32.
    hz = hz * 100 + (bcd[i] >> 4) * 10 + (bcd[i] & 0x0F);
  }
  return hz * 10;
}

void DecodeCatSerialCmd(Works& w, const uint8_t* reply, int count) {
  if (w.cat.lastCommandSent != kCatReadFreqMode) return;
  if (count < kFt817FrameSize) {
    trace("CAT FT817 reply of %d bytes not decoded\n", count);
    return;
  }
  w.trx.CatMode = reply[4];
  int32_t hz = Ft817Frequency(reply);
  if (hz >= 0) {
    w.trx.CatFrequency = hz;
  } else {
    trace("CAT FT817 freq not decoded :  %02x %02x %02x %02x %02x\n", reply[0], reply[1], reply[2],
          reply[3], reply[4]);
  }
  sleepMs(kAfterReplyMs);
  w.cat.lastCommandSent = 0;
}

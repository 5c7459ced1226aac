// The FT-817 frequency-and-mode reply: packed BCD in units of 10 Hz, most
// significant byte first, then the mode byte.
#include "links/cat_ft817.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/works.h"
#include "ft817_radio.h"
#include "support/fresh_works.h"

namespace {

// Each test gets a fresh Works `w` and a test root whose platform trace the cases search; decode()
// sets the request before the bytes, since a reply with no request out is ignored, as
// OnlyAWholeReplyToTheReadRequestCounts shows.
class Ft817Decode : public testing_support::FreshWorks, public testing::Test {
 protected:
  // Decodes `reply` as the answer to the read request.
  void decode(const std::string& reply) {
    // Marks the read request as outstanding; a whole reply clears it back to 0, which
    // RepliesAsTheRadioSendsThem checks for every case.
    w.cat.lastCommandSent = kCatReadFreqMode;
    DecodeCatSerialCmd(w, reinterpret_cast<const uint8_t*>(reply.data()),
                       static_cast<int>(reply.size()));
  }
};

// Builds raw reply bytes from ints, so 0x00 and 0xFF need no string escapes; each int is narrowed
// to char.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

TEST(Ft817Bcd, EveryByteIsValidExactlyWhenBothNibblesAreDigits) {
  for (int b = 0; b < 256; ++b) {
    // A byte passes only when both nibbles are 0 to 9: 0x99 passes, 0x4A fails on its low nibble
    // and 0xA4 on its high one.
    bool digits = (b >> 4) <= 9 && (b & 0x0F) <= 9;
    EXPECT_EQ(VerifyByteFreq(static_cast<uint8_t>(b)) != 0, !digits) << std::hex << b;
  }
}

TEST(Ft817Bcd, EveryDigitPairInEveryPlace) {
  // Byte 0 carries the two highest digits, so {0x01, 0x42, 0x34, 0x50} gives 1·10000000 +
  // 42·100000 + 34·1000 + 50·10 = 14234500 Hz.
  const int32_t scale[4] = {10000000, 100000, 1000, 10};
  for (int place = 0; place < 4; ++place) {
    for (int hi = 0; hi < 16; ++hi) {
      for (int lo = 0; lo < 16; ++lo) {
        uint8_t frame[4] = {0x00, 0x00, 0x00, 0x00};
        frame[place] = static_cast<uint8_t>(hi << 4 | lo);
        // A single nibble above 9 rejects the whole frame with -1, whichever place it is in.
        int32_t want = hi <= 9 && lo <= 9 ? (hi * 10 + lo) * scale[place] : -1;
        EXPECT_EQ(Ft817Frequency(frame), want) << place << " " << hi << " " << lo;
      }
    }
  }
}

TEST_F(Ft817Decode, RepliesAsTheRadioSendsThem) {
  struct Case {
    const char* what;
    std::string reply;
    int32_t frequency;  // expected CatFrequency, from 7000000 before
    uint8_t mode;
    bool rejected;
  } cases[] = {
      {"20 m", bytes({0x01, 0x42, 0x34, 0x50, 0x01}), 14234500, 0x01, false},
      {"a nibble above 9 in the second byte", bytes({0x01, 0x4A, 0x34, 0x50, 0x01}), 7000000, 0x01,
       true},
      {"a byte of 0xFF", bytes({0xFF, 0x00, 0x00, 0x00, 0x02}), 7000000, 0x02, true},
      {"the lowest", bytes({0x00, 0x00, 0x00, 0x00, 0x00}), 0, 0x00, false},
      {"the highest", bytes({0x99, 0x99, 0x99, 0x99, 0x0C}), 999999990, 0x0C, false},
      {"an unknown mode is stored as it is", bytes({0x00, 0x70, 0x74, 0x00, 0xFC}), 7074000, 0xFC,
       false},
  };
  for (const Case& c : cases) {
    // Each case starts from 7000000 Hz and mode 0x55, which no case sends, so an unchanged
    // frequency shows a rejection and the mode check shows the mode byte was still stored.
    w.trx.CatFrequency = 7000000;
    w.trx.CatMode = 0x55;
    // Only the trace written by this case is searched, from the length it had before the decode.
    size_t traced = root.platform().traceText().size();
    decode(c.reply);
    EXPECT_EQ(w.trx.CatFrequency, c.frequency) << c.what;
    EXPECT_EQ(w.trx.CatMode, c.mode) << c.what;
    EXPECT_EQ(w.cat.lastCommandSent, 0) << c.what;
    bool message = root.platform().traceText().find("CAT FT817 freq not decoded :  ", traced) !=
                   std::string::npos;
    EXPECT_EQ(message, c.rejected) << c.what;
  }
  // The rejection message prints all five bytes as lowercase hex pairs.
  EXPECT_TRUE(traced("CAT FT817 freq not decoded :  01 4a 34 50 01\n"));
}

TEST_F(Ft817Decode, OnlyAWholeReplyToTheReadRequestCounts) {
  w.trx.CatFrequency = 7000000;
  w.trx.CatMode = 0x01;
  const std::string reply = bytes({0x01, 0x42, 0x34, 0x50, 0x02});
  w.cat.lastCommandSent = 0;  // no request out
  // No request is outstanding, so this whole, valid reply changes nothing.
  DecodeCatSerialCmd(w, reinterpret_cast<const uint8_t*>(reply.data()), 5);
  EXPECT_EQ(w.trx.CatFrequency, 7000000);
  EXPECT_EQ(w.trx.CatMode, 0x01);
  // With the request out, four bytes are still not a reply: nothing is stored and the request
  // stays pending.
  decode(reply.substr(0, 4));  // cut short
  EXPECT_EQ(w.trx.CatFrequency, 7000000);
  EXPECT_EQ(w.trx.CatMode, 0x01);
  EXPECT_EQ(w.cat.lastCommandSent, kCatReadFreqMode);
}

// The simulated radio's replies decode to its dial, to 10 Hz.
TEST_F(Ft817Decode, SimulatedRadioRoundTrip) {
  for (uint32_t hz : {1800000u, 3573000u, 7074000u, 14234500u, 28074005u, 50313000u, 432100990u}) {
    decode(sim::Ft817Reply(hz, 0x0A));
    // The BCD reply carries only 10 Hz steps, so the units digit is lost: 28074005 decodes as
    // 28074000, and 432100990 fills all four bytes as 0x43 0x21 0x00 0x99.
    EXPECT_EQ(w.trx.CatFrequency, static_cast<int32_t>(hz / 10 * 10)) << hz;
    EXPECT_EQ(w.trx.CatMode, 0x0A);
  }
}

}  // namespace

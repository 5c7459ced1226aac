// Strict UTF-8, one character per call: overlong forms, surrogates and
// values past U+10FFFF are refused, a byte at a time, so that a damaged
// text still draws as many characters as it can.
#include "display/utf8.h"

namespace {
bool isCont(uint8_t b) { return b >= 0x80 && b <= 0xBF; }
}  // namespace

int utf8_get_next_char(const uint8_t* text, int32_t length, int32_t* pos, int* valid,
                       uint32_t* code) {
  // A position outside either end counts as the end; code and valid are left untouched.
  if (*pos >= length || *pos < 0) return -1;
  *code = 0;
  *valid = 1;
  const uint8_t* s = text + *pos;
  const int32_t remaining = length - *pos;
  const uint8_t lead = s[0];
  auto invalid = [&](int32_t advance) {
    *valid = 0;
    *code = 0;
    *pos += advance;
    return 1;
  };

  if (lead < 0x80) {
    *code = lead;
    *pos += 1;
    return 1;
  }
  // Bytes 0x80 to 0xC1 are continuations or overlong two-byte leads, and 0xF5 and above would
  // exceed U+10FFFF; each is skipped as one invalid byte.
  if (lead < 0xC2 || lead > 0xF4) return invalid(1);
  if (lead <= 0xDF) {
    if (remaining > 1 && isCont(s[1])) {
      *code = uint32_t(lead & 0x1F) << 6 | uint32_t(s[1] & 0x3F);
      *pos += 2;
      return 1;
    }
    return invalid(1);
  }
  if (remaining < 2) return invalid(1);
  const uint8_t second = s[1];
  if (lead <= 0xEF) {
    uint8_t lo = 0x80, hi = 0xBF;
    // After E0 the second byte must be at least A0, refusing overlong forms; after ED it must be
    // at most 9F, refusing surrogates. E2 82 AC gives 0x2 << 12 | 0x2 << 6 | 0x2C = 0x20AC.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
    if (second < lo || second > hi) return invalid(1);
    if (remaining > 2 && isCont(s[2])) {
      *code = uint32_t(lead & 0x0F) << 12 | uint32_t(second & 0x3F) << 6 | uint32_t(s[2] & 0x3F);
      *pos += 3;
      return 1;
    }
    // Skips the lead and the good second byte, so the next call starts at the bad third byte.
    return invalid(2);
  }
  uint8_t lo = 0x80, hi = 0xBF;
  // After F0 the second byte must be at least 90, refusing overlong forms; after F4 at most 8F,
  // keeping the value within U+10FFFF.
  if (lead == 0xF0) lo = 0x90;
  if (lead == 0xF4) hi = 0x8F;
  if (second < lo || second > hi) return invalid(1);
  if (remaining > 2 && isCont(s[2])) {
    if (remaining > 3 && isCont(s[3])) {
      *code = uint32_t(lead & 0x07) << 18 | uint32_t(second & 0x3F) << 12 |
              uint32_t(s[2] & 0x3F) << 6 | uint32_t(s[3] & 0x3F);
      *pos += 4;
      return 1;
    }
    return invalid(3);
  }
  return invalid(2);
}

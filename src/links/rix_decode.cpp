#include "links/rix_decode.h"

#include <cmath>
#include <cstdlib>

#include "core/works.h"
#include "links/rix_params.h"
#include "platform/platform.h"

namespace {

// Level defaults, taken when a function is off and no earlier level is
// known.
constexpr int32_t initSquelch = -1;
constexpr int32_t initNr = -1;
constexpr int32_t initNb = -1;
constexpr int32_t initAtt = -1;
constexpr int32_t initLp = -1;
constexpr int32_t initAn = -1;
constexpr int32_t initVolume = 50;
constexpr int32_t initVolumeAux = 50;
constexpr int32_t initVolumeSide = 5;
constexpr int32_t kNoDefault = 0;

// A level of 1 or more is stored; 0 (off) keeps the last level as a
// negative number, or the default when there was none.
int32_t levelRule(int32_t received, int32_t previous, int32_t def) {
  int32_t v = received >= 1 ? received : -std::abs(previous);
  return v == 0 ? def : v;
}

int32_t plusMinus(uint8_t byte, int bit, bool setIsPlus) {
  bool set = (byte >> bit) & 1;
  return set == setIsPlus ? 1 : -1;
}

// Nibbles of bytes [from, from + count), most significant first, each
// (byte | 0x30) - 0x30, accumulated as value * 16 OR nibble. The sum wraps
// at 32 bits, as the record's entries do.
uint32_t nibbles(const uint8_t* b, int from, int count, bool signedFirst) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t n = static_cast<uint32_t>((b[from + i] | 0x30) - 0x30);
    if (i == 0 && signedFirst && n > 7) n -= 16;  // two's complement
    v = v * 16u | n;
  }
  return v;
}

void decode(Works& w, int length, const uint8_t* b) {
  int32_t* p = w.trx.RixParameters;
  // Step 2: the status byte.
  p[0] = (b[0] >> 6) & 1;
  p[1] = (b[0] >> 5) & 1;
  p[2] = (b[0] >> 4) & 1;
  p[50] = b[0] & 1;
  p[51] = (b[0] >> 2) & 3;
  // Step 3: the frequency and the VFO it belongs to.
  p[4] = static_cast<int32_t>(nibbles(b, 1, 8, false));
  if (p[50] != 0) {
    p[7] = p[4];
    p[3] = p[7];
  } else {
    (p[2] == 1 ? p[6] : p[5]) = p[4];
    p[3] = p[1] == 1 ? p[6] : p[5];
  }
  p[8] = p[9];
  p[9] = p[3];
  // Step 4: transmit state and mode.
  if (length >= 10 && (b[9] & 0x80)) {
    p[10] = (b[9] >> 6) & 1;
    p[11] = (b[9] >> 5) & 1;
    p[12] = (b[9] >> 4) & 1;
    p[14] = b[9] & 0x0F;
    (p[2] == 1 ? p[16] : p[15]) = p[14];
    p[13] = p[1] == 1 ? p[16] : p[15];
  }
  // Step 5: volume selector, switches and the audio for the remote client.
  if (length >= 11 && (b[10] & 0xC0) == 0x40) {
    p[17] = (b[10] >> 4) & 3;
    p[18] = plusMinus(b[10], 3, false);
    p[19] = plusMinus(b[10], 2, false);
    p[20] = plusMinus(b[10], 1, false);
    p[22] = plusMinus(b[10], 0, true);
    if (p[22] < 0) w.services.resetPlayback(w);
  }
  // Step 6.
  if (p[11] != 0) p[3] = p[6];
  // Step 7: antenna and squelch.
  if (length >= 12 && (b[11] & 0xC0) == 0x40) {
    p[48] = (b[11] >> 5) & 1;
    p[49] = (b[11] >> 4) & 1;
    p[23] = levelRule(b[11] & 0x0F, p[23], initSquelch);
  }
  // Step 8.
  if (length >= 14 && (b[12] & 0x80) && (b[13] & 0xC0) == 0x40) {
    p[24] = (b[12] >> 2) & 1;
    p[26] = levelRule(b[12] & 0x03, p[26], kNoDefault);
    p[27] = levelRule((b[12] >> 3) & 0x0F, p[27], kNoDefault);
    p[31] = (b[13] >> 5) & 1;
    p[32] = (b[13] >> 4) & 1;
    p[25] = levelRule(b[13] & 0x0F, p[25], kNoDefault);
    p[28] = p[24] == 1 ? (b[13] & 0x0F) + 5 : ((b[12] >> 3) & 0x0F) + 1;
  }
  // Step 9: noise reduction and blanker.
  if (length >= 15 && (b[14] & 0xF0) == 0x30) p[29] = levelRule(b[14] & 0x0F, p[29], initNr);
  if (length >= 16 && (b[15] & 0xF0) == 0x30) p[30] = levelRule(b[15] & 0x0F, p[30], initNb);
  // Step 10.
  if (length >= 20 && (b[16] & 0xE0) == 0x60 && (b[17] & 0xE0) == 0x60 && (b[18] & 0xF0) == 0x30 &&
      (b[19] & 0xE0) == 0x60) {
    p[33] = (b[16] & 0x1F) + 1;
    p[34] = (b[17] & 0x1F) + 1;
    p[35] = (b[18] & 0x0F) + 1;
    p[36] = ((b[19] >> 2) & 0x07) + 1;
    p[37] = (b[19] & 0x03) + 1;
  }
  // Step 11: attenuator, LP, AN.
  if (length >= 21 && (b[20] & 0xC0) == 0x40) {
    p[38] = levelRule((b[20] >> 4) & 1, p[38], initAtt);
    p[39] = levelRule((b[20] >> 3) & 1, p[39], initLp);
    p[40] = levelRule((b[20] >> 1) & 3, p[40], initAn);
    p[41] = plusMinus(b[20], 0, true);
  }
  // Step 12: the volume the selector names.
  if (length >= 22) p[46] = static_cast<int32_t>(b[21]) - 211;
  if (length >= 23) {
    int32_t level = b[22] & 0x7F;
    switch (p[17]) {
      case 0:
        p[42] = levelRule(level, p[42], initVolume);
        break;
      case 1:
        p[43] = levelRule(level, p[43], initVolumeAux);
        break;
      default:
        p[44] = levelRule(level, p[44], initVolumeSide);
        break;
    }
  }
  // Steps 13 and 14: the mode and spectrum offsets.
  if (length >= 26) p[45] = static_cast<int32_t>(nibbles(b, 23, 3, false));
  if (length >= 31) p[47] = static_cast<int32_t>(nibbles(b, 26, 5, true));
}

}  // namespace

int decodeRixLength(const uint8_t lengthBytes[4]) {
  char text[5] = {};
  int value = 0;
  bool digits = true;
  for (int i = 0; i < 4; ++i) {
    uint8_t c = lengthBytes[3 - i];
    if (c > 0x39) c = static_cast<uint8_t>(c + 7);
    text[i] = static_cast<char>(c);
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) digits = false;
    if (digits) value = value * 16 + d;
  }
  if (value >= kRixPayloadMax) {
    for (int i = 0; i < 4; ++i)
      if (text[i] < 0x20 || text[i] > 0x7E) text[i] = '?';
    trace("----------> 3SERIAL : ERROR dataLength %d   %s!!!!!!\n", value, text);
    value = kRixPayloadMax - 1;
  }
  return value;
}

void storeParameters(Works& w, int length, const uint8_t* payload) {
  // The decoder reads up to byte 30; a shorter payload reads as zeros.
  uint8_t b[31] = {};
  for (int i = 0; i < length && i < static_cast<int>(sizeof b); ++i) b[i] = payload[i];
  if (!lockSerMut(w)) return;
  if (w.trx.rixIsFirst) {
    for (int32_t& e : w.trx.RixParameters) e = 0;
    w.trx.rixIsFirst = false;
  }
  decode(w, length, b);
  unlockSerMut(w);
}

void storeFFT(Works& w, int length, const uint8_t* payload) {
  float work[kSpectrumBins];
  for (int i = 0; i < kSpectrumBins; ++i) {
    int bin = kRixTraceFirstBin + i;
    work[i] = bin < length ? static_cast<float>(payload[bin]) - 192.0f : kRixTraceFloor;
  }
  if (!lockSerMut(w)) return;
  for (int i = 0; i < kSpectrumBins; ++i) w.trx.spectrumTrace[i] = work[i];
  unlockSerMut(w);
}

float rixSpectrumShift(const int32_t* p) {
  // One bin is 187.5 Hz.
  constexpr double kBinsPerHz = 0.005333;
  double mode = 0.0;
  if (p[13] == 4) mode = p[45] * -kBinsPerHz;
  if (p[13] == 6) mode = p[45] * kBinsPerHz;
  return static_cast<float>(mode + p[47] * kBinsPerHz + 85.0);
}

int rixSpectrumStartBin(float shift) {
  int start = shift < 0 ? static_cast<int>(shift + 1024.0f) : static_cast<int>(shift);
  // Offsets beyond a whole spectrum wrap round instead of reading outside.
  start %= kRixSpectrumBins;
  return start < 0 ? start + kRixSpectrumBins : start;
}

void buildRemoteSpectrum(const int32_t* parameters, int length, const uint8_t* payload,
                         uint8_t out[kRixSpectrumBins]) {
  int bin = rixSpectrumStartBin(rixSpectrumShift(parameters));
  for (int i = 0; i < kRixSpectrumBins; ++i) {
    out[i] = bin < length ? payload[bin] : 0;
    bin = (bin + 1) % kRixSpectrumBins;
  }
}

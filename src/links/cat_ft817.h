// The FT-817 protocol's frequency-and-mode reply: four packed-BCD bytes of
// the frequency in units of 10 Hz, most significant first, then the mode.
#pragma once

#include <cstdint>

struct Works;

constexpr int kFt817FrameSize = 5;

// Non-zero when either nibble of `b` is above 9 (not a BCD byte).
int VerifyByteFreq(uint8_t b);
// The frequency in Hz of the four BCD bytes, or -1 when one is not BCD.
int32_t Ft817Frequency(const uint8_t* bcd);

// Decodes one reply to the frequency-and-mode request (lastCommandSent 3):
// CatMode takes byte 4 as it is; CatFrequency the frequency, unless a byte
// is not BCD (then a message, and the frequency keeps its value). Then the
// 20 ms pause before the next request, and lastCommandSent = 0. A reply to
// no request, or shorter than 5 bytes, changes nothing.
void DecodeCatSerialCmd(Works& works, const uint8_t* reply, int count);

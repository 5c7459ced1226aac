// The tune value: the 32-bit word from which the amplifier board drives the
// tuner relays, and its conversion to and from capacitor step, inductor step
// and network mode.
//
// The board reads the relay bits in an interleaved order that does not follow
// the step bits; kCapacitorBitPos and kInductorBitPos give, for step bit k,
// the bit of the word that carries it. The layout is the board's and must not
// change.
#pragma once

#include <array>
#include <cstdint>

struct Works;

constexpr uint32_t kTuneCapacitorMask = 0x0010D554;
constexpr uint32_t kTuneInductorMask = 0x00282AAA;
constexpr uint32_t kTuneModeMask = 0x00850000;

constexpr uint32_t kTuneBypassBit = 0x00010000;  // bit 16
constexpr uint32_t kTuneLcBit = 0x00040000;      // bit 18
constexpr uint32_t kTuneClBit = 0x00800000;      // bit 23

constexpr uint32_t kTuneStepMax = 511;

// Word bit of step bit k (k = 0..8).
constexpr std::array<uint8_t, 9> kCapacitorBitPos = {15, 2, 4, 6, 14, 12, 10, 8, 20};
constexpr std::array<uint8_t, 9> kInductorBitPos = {1, 3, 5, 7, 13, 11, 9, 19, 21};

enum TuneModeNum : uint8_t {
  kTuneModeNone = 0,
  kTuneModeCL = 1,
  kTuneModeLC = 2,
  kTuneModeBypass = 3,
};

// Word bits for a capacitor or inductor step (bits above 8 ignored).
uint32_t CapacitorBits(uint32_t c);
uint32_t InductorBits(uint32_t l);
// The word of a whole setting; modes above 3 give no mode bit, mode 0 the
// bypass bit as SetMode does.
uint32_t MakeTuneValue(uint32_t c, uint32_t l, uint8_t mode);

// Pure decoders.
uint32_t DecodeCapacitaFromTuneval(uint32_t value);
int32_t DecodeInduttanzaFromTuneval(uint32_t value);
// 0 when no mode bit is set, or (traced) when more than one is.
uint8_t DecodeModoFromTuneval(uint32_t value);

// Operations on works.tuner.TuneVal; the caller holds the tune-value lock when
// another thread may change it.
void SetC(Works& works, uint32_t c);
void SetI(Works& works, uint32_t l);
void SetMode(Works& works, uint8_t mode);
// TuneC, TuneL and TuneMode from TuneVal; a word without a mode becomes bypass.
void ReadTnePar(Works& works);

/*
 * Converts between capacitor step, inductor step and mode on one side and the board's relay word
 * on the other. Each step bit is moved to the word position its table gives, and gathered back the
 * same way. SetC, SetI and SetMode each replace only their own masked bits of TuneVal. ReadTnePar
 * decodes the word back into TuneC, TuneL and TuneMode.
 */
#include "tuner/tune_value.h"

#include "core/works.h"
#include "platform/platform.h"

namespace {

// Only step bits 0..8 are looked at. For example, capacitor step 3 sets step bits 0 and 1, which
// land on word bits 15 and 2, giving 0x8004.
uint32_t scatter(uint32_t step, const std::array<uint8_t, 9>& pos) {
  uint32_t word = 0;
  for (size_t k = 0; k < pos.size(); ++k)
    if (step & (1u << k)) word |= 1u << pos[k];
  return word;
}

// This is the inverse of scatter for the same table. Word bits outside the table are ignored.
uint32_t gather(uint32_t word, const std::array<uint8_t, 9>& pos) {
  uint32_t step = 0;
  for (size_t k = 0; k < pos.size(); ++k)
    if (word & (1u << pos[k])) step |= 1u << k;
  return step;
}

uint32_t modeBits(uint8_t mode) {
  switch (mode) {
    // Mode 0 is given the bypass bit, the same as bypass.
    case kTuneModeNone:
    case kTuneModeBypass:
      return kTuneBypassBit;
    case kTuneModeCL:
      return kTuneClBit;
    case kTuneModeLC:
      return kTuneLcBit;
    default:
      return 0;
  }
}

const char* modeLabel(uint8_t mode) {
  switch (mode) {
    case kTuneModeCL:
      return "CL";
    case kTuneModeLC:
      return " LC";
    default:
      return "ByP";
  }
}

}  // namespace

uint32_t CapacitorBits(uint32_t c) { return scatter(c, kCapacitorBitPos); }

uint32_t InductorBits(uint32_t l) { return scatter(l, kInductorBitPos); }

uint32_t MakeTuneValue(uint32_t c, uint32_t l, uint8_t mode) {
  return CapacitorBits(c) | InductorBits(l) | modeBits(mode);
}

uint32_t DecodeCapacitaFromTuneval(uint32_t value) { return gather(value, kCapacitorBitPos); }

int32_t DecodeInduttanzaFromTuneval(uint32_t value) {
  return static_cast<int32_t>(gather(value, kInductorBitPos));
}

uint8_t DecodeModoFromTuneval(uint32_t value) {
  switch (value & kTuneModeMask) {
    case 0:
      return kTuneModeNone;
    case kTuneClBit:
      return kTuneModeCL;
    case kTuneLcBit:
      return kTuneModeLC;
    case kTuneBypassBit:
      return kTuneModeBypass;
    // This case is reached when more than one mode bit is set.
    default:
      trace("DecodeModoFromTuneval -> tune: 0x%x \n", value & kTuneModeMask);
      return kTuneModeNone;
  }
}

void SetC(Works& works, uint32_t c) {
  // The load and the store are separate steps, so a change made between them by another thread
  // would be lost.
  uint32_t v = works.tuner.TuneVal.load();
  works.tuner.TuneVal = (v & ~kTuneCapacitorMask) | CapacitorBits(c);
}

void SetI(Works& works, uint32_t l) {
  uint32_t v = works.tuner.TuneVal.load();
  works.tuner.TuneVal = (v & ~kTuneInductorMask) | InductorBits(l);
}

void SetMode(Works& works, uint8_t mode) {
  works.tuner.TuneMode = mode;
  // Modes above 3 are stored in TuneMode, but the word and TuneBypass are left as they were.
  if (mode > kTuneModeBypass) return;
  uint32_t v = works.tuner.TuneVal.load();
  works.tuner.TuneVal = (v & ~kTuneModeMask) | modeBits(mode);
  works.op.TuneBypass = (mode == kTuneModeNone || mode == kTuneModeBypass) ? 1 : 0;
  // The label is updated only while the manual tune screen is shown.
  if (works.ui.currentScreen == kScreenManualTune) works.tuner.tuneModeLabel.set(modeLabel(mode));
}

void ReadTnePar(Works& works) {
  uint32_t v = works.tuner.TuneVal.load();
  works.tuner.TuneC = DecodeCapacitaFromTuneval(v);
  works.tuner.TuneL = DecodeInduttanzaFromTuneval(v);
  uint8_t mode = DecodeModoFromTuneval(v);
  works.tuner.TuneMode = mode;
  // A word with no mode bit is given the bypass bit, and TuneMode becomes 3.
  if (mode == kTuneModeNone) SetMode(works, kTuneModeBypass);
}

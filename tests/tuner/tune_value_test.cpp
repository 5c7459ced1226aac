/*
 * Tests the packing of capacitor and inductor steps and the tuner mode into the TuneVal word.
 * CapacitorBits and InductorBits scatter each step bit onto its own word bit, and the Decode
 * functions gather the bits back while ignoring the other bank and the mode bits. SetC and SetI
 * rewrite one bank of works->tuner.TuneVal. SetMode and DecodeModoFromTuneval set and read the
 * mode bits. ReadTnePar decodes the whole word into TuneC, TuneL and TuneMode, and the tests read
 * TuneBypass and the mode caption from the same Works.
 */
#include "tuner/tune_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "core/works.h"
#include "stand_in_services.h"
#include "support/test_root.h"

namespace {

class TuneValueTest : public ::testing::Test {
 protected:
  testing_support::TestRoot root;
  std::unique_ptr<Works> works = std::make_unique<Works>(sim::StandInServices());
};

// Nine step bits, 0 to 8, land on scattered word bits. Step bit 7 of the inductor, for example,
// lands on 0x00080000.
TEST(TuneValueMasks, StepBitsLandOnTheBoardsBits) {
  // Word bit of each step bit, as the board reads it.
  struct Case {
    int stepBit;
    uint32_t cWord, lWord;
  } cases[] = {
      {0, 0x00008000, 0x00000002}, {1, 0x00000004, 0x00000008}, {2, 0x00000010, 0x00000020},
      {3, 0x00000040, 0x00000080}, {4, 0x00004000, 0x00002000}, {5, 0x00001000, 0x00000800},
      {6, 0x00000400, 0x00000200}, {7, 0x00000100, 0x00080000}, {8, 0x00100000, 0x00200000},
  };
  for (const Case& c : cases) {
    uint32_t step = 1u << c.stepBit;
    EXPECT_EQ(CapacitorBits(step), c.cWord) << "C" << c.stepBit;
    EXPECT_EQ(InductorBits(step), c.lWord) << "L" << c.stepBit;
    EXPECT_EQ(DecodeCapacitaFromTuneval(c.cWord), step) << "C" << c.stepBit;
    EXPECT_EQ(DecodeInduttanzaFromTuneval(c.lWord), static_cast<int32_t>(step)) << c.stepBit;
  }
}

// A full step of 511 sets its whole mask and nothing else. The two banks and the mode mask share
// no bits.
TEST_F(TuneValueTest, FullStepsSetExactlyTheirMasks) {
  SetC(*works, 511);
  EXPECT_EQ(works->tuner.TuneVal.load(), kTuneCapacitorMask);
  EXPECT_EQ(DecodeCapacitaFromTuneval(works->tuner.TuneVal), 511u);
  works->tuner.TuneVal = 0;
  SetI(*works, 511);
  EXPECT_EQ(works->tuner.TuneVal.load(), kTuneInductorMask);
  EXPECT_EQ(DecodeInduttanzaFromTuneval(works->tuner.TuneVal), 511);
  EXPECT_EQ(kTuneCapacitorMask & kTuneInductorMask, 0u);
  EXPECT_EQ((kTuneCapacitorMask | kTuneInductorMask) & kTuneModeMask, 0u);
}

// popcount equality shows each step bit sets exactly one word bit. Decoding with every foreign bit
// set shows those bits are ignored.
TEST(TuneValueRoundTrip, EveryStepDecodesBackAndStaysInItsMask) {
  for (uint32_t s = 0; s <= kTuneStepMax; ++s) {
    uint32_t c = CapacitorBits(s), l = InductorBits(s);
    ASSERT_EQ(c & ~kTuneCapacitorMask, 0u) << s;
    ASSERT_EQ(l & ~kTuneInductorMask, 0u) << s;
    ASSERT_EQ(std::popcount(c), std::popcount(s)) << s;
    ASSERT_EQ(DecodeCapacitaFromTuneval(c | kTuneInductorMask | kTuneModeMask), s);
    ASSERT_EQ(DecodeInduttanzaFromTuneval(l | kTuneCapacitorMask | kTuneModeMask),
              static_cast<int32_t>(s));
  }
}

// Bit 9 of a step is dropped: 0x201 on the inductor keeps only step bit 0, which is word bit 0x2.
// In the last case the capacitor's step bit 0 (0x8000) gives way to step bit 1 (0x4), and the
// bypass bit stays.
TEST_F(TuneValueTest, SetCAndSetIChangeOnlyTheirOwnBits) {
  struct Case {
    uint32_t before;
    bool capacitor;
    uint32_t step;
    uint32_t after;
  } cases[] = {
      // Higher bits of the step are ignored.
      {0, true, 0x3FF, kTuneCapacitorMask},
      {0, false, 0x200 | 1, 0x00000002},
      // Clearing keeps the other bank and the mode.
      {kTuneInductorMask | kTuneClBit | kTuneCapacitorMask, true, 0,
       kTuneInductorMask | kTuneClBit},
      {kTuneCapacitorMask | kTuneLcBit | kTuneInductorMask, false, 0,
       kTuneCapacitorMask | kTuneLcBit},
      {0x00008000 | kTuneBypassBit, true, 2, 0x00000004 | kTuneBypassBit},
  };
  for (const Case& c : cases) {
    works->tuner.TuneVal = c.before;
    // TuneC and TuneL are preset, and the checks below show that SetC and SetI change only the
    // word, not these decoded fields.
    works->tuner.TuneC = 7;
    works->tuner.TuneL = 9;
    if (c.capacitor)
      SetC(*works, c.step);
    else
      SetI(*works, c.step);
    EXPECT_EQ(works->tuner.TuneVal.load(), c.after) << std::hex << c.before << " " << c.step;
    EXPECT_EQ(works->tuner.TuneC.load(), 7u);
    EXPECT_EQ(works->tuner.TuneL.load(), 9);
  }
}

TEST_F(TuneValueTest, DecodeModeAndConflicts) {
  // Traces are kept only in the platform's buffer here, so each case can compare just the text it
  // added.
  root.platform().setTraceToStderr(false);
  struct Case {
    uint32_t value;
    uint8_t mode;
    const char* message;  // nullptr: nothing traced
  } cases[] = {
      {0, kTuneModeNone, nullptr},
      {kTuneClBit | kTuneCapacitorMask, kTuneModeCL, nullptr},
      {kTuneLcBit | kTuneInductorMask, kTuneModeLC, nullptr},
      {kTuneBypassBit, kTuneModeBypass, nullptr},
      {kTuneBypassBit | kTuneClBit | 0x2, kTuneModeNone,
       "DecodeModoFromTuneval -> tune: 0x810000 \n"},
      {kTuneLcBit | kTuneClBit, kTuneModeNone, "DecodeModoFromTuneval -> tune: 0x840000 \n"},
      {kTuneModeMask, kTuneModeNone, "DecodeModoFromTuneval -> tune: 0x850000 \n"},
  };
  for (const Case& c : cases) {
    // The trace length before the call lets the check isolate this call's message. The traced
    // value holds only mode bits: the 0x2 step bit of the first conflicting case is absent from
    // it.
    size_t before = root.platform().traceText().size();
    EXPECT_EQ(DecodeModoFromTuneval(c.value), c.mode) << std::hex << c.value;
    std::string traced = root.platform().traceText().substr(before);
    EXPECT_EQ(traced, c.message ? c.message : "") << std::hex << c.value;
  }
}

// No mode is treated as bypass. The word keeps its steps with exactly one mode bit, and TuneBypass
// follows the bypass case.
TEST_F(TuneValueTest, SetModeSetsOneModeBitBypassAndCaption) {
  struct Case {
    uint8_t mode;
    uint32_t bit;
    uint8_t bypass;
    const char* label;
  } cases[] = {
      {kTuneModeNone, kTuneBypassBit, 1, "ByP"},
      {kTuneModeCL, kTuneClBit, 0, "CL"},
      {kTuneModeLC, kTuneLcBit, 0, " LC"},
      {kTuneModeBypass, kTuneBypassBit, 1, "ByP"},
  };
  // The step bits of a sample tune, so the check can see that the steps survive while the mode
  // bits are replaced.
  const uint32_t steps = MakeTuneValue(300, 200, kTuneModeCL) & ~kTuneModeMask;
  for (const Case& c : cases) {
    for (bool onTunerScreen : {false, true}) {
      // The caption changes only on the manual tune screen. On the tuner menu it keeps "old".
      works->ui.currentScreen = onTunerScreen ? kScreenManualTune : kScreenTunerMenu;
      works->tuner.tuneModeLabel.set("old");
      works->tuner.TuneVal = steps | kTuneModeMask;
      works->op.TuneBypass = c.bypass ? 0 : 1;
      SetMode(*works, c.mode);
      EXPECT_EQ(works->tuner.TuneVal.load(), steps | c.bit) << int(c.mode);
      EXPECT_EQ(works->tuner.TuneMode.load(), c.mode);
      EXPECT_EQ(works->op.TuneBypass.load(), c.bypass) << int(c.mode);
      EXPECT_EQ(works->tuner.tuneModeLabel.get(), onTunerScreen ? c.label : "old") << int(c.mode);
    }
  }
}

// Mode 7 stores only TuneMode: the word, the bypass flag and the empty caption of a fresh Works
// stay as they were.
TEST_F(TuneValueTest, SetModeOutOfRangeOnlyStoresTheMode) {
  works->ui.currentScreen = kScreenManualTune;
  works->tuner.TuneVal = 0x12345678 & ~kTuneModeMask;
  works->op.TuneBypass = 0;
  SetMode(*works, 7);
  EXPECT_EQ(works->tuner.TuneMode.load(), 7);
  EXPECT_EQ(works->tuner.TuneVal.load(), 0x12345678u & ~kTuneModeMask);
  EXPECT_EQ(works->op.TuneBypass.load(), 0);
  EXPECT_EQ(works->tuner.tuneModeLabel.get(), "");
}

// A word with no mode bit decodes as bypass. The bypass bit is then added to TuneVal and
// TuneBypass is set to 1.
TEST_F(TuneValueTest, ReadTneParDecodesAndTurnsNoModeIntoBypass) {
  struct Case {
    uint32_t value;
    uint32_t c;
    int32_t l;
    uint8_t mode;
    uint32_t valueAfter;
    uint8_t bypassAfter;
  } cases[] = {
      {MakeTuneValue(100, 5, kTuneModeCL), 100, 5, kTuneModeCL, MakeTuneValue(100, 5, kTuneModeCL),
       0},
      {MakeTuneValue(60, 100, kTuneModeLC), 60, 100, kTuneModeLC,
       MakeTuneValue(60, 100, kTuneModeLC), 0},
      // No mode bit: becomes bypass.
      {CapacitorBits(511) | InductorBits(1), 511, 1, kTuneModeBypass,
       CapacitorBits(511) | InductorBits(1) | kTuneBypassBit, 1},
  };
  for (const Case& c : cases) {
    works->tuner.TuneVal = c.value;
    works->op.TuneBypass = 0;
    ReadTnePar(*works);
    EXPECT_EQ(works->tuner.TuneC.load(), c.c) << std::hex << c.value;
    EXPECT_EQ(works->tuner.TuneL.load(), c.l) << std::hex << c.value;
    EXPECT_EQ(works->tuner.TuneMode.load(), c.mode) << std::hex << c.value;
    EXPECT_EQ(works->tuner.TuneVal.load(), c.valueAfter) << std::hex << c.value;
    EXPECT_EQ(works->op.TuneBypass.load(), c.bypassAfter) << std::hex << c.value;
  }
}

}  // namespace

// The frequency grid of the tune memory: slots finer inside the amateur
// bands, coarser between them.
#pragma once

#include <cstdint>

struct AtuStep {
  int32_t start;  // Hz
  int32_t step;   // Hz; -1 ends the table
};

inline constexpr int kAtuSteps = 23;
extern const AtuStep tabAtuStep[kAtuSteps];

// The slot of a frequency, with its segment: start and end frequency, first
// slot and one past the last slot.
int AtuIdxSearch(int32_t frequency, int32_t* segStart, int32_t* segEnd, int* firstSlot,
                 int* endSlot);

// The frequency of a slot. Slots beyond the grid (reached only above
// 54 MHz) continue the last segment's step.
int32_t AtuFreqfromIdx(int slot);

#include "tuner/tune_grid.h"

const AtuStep tabAtuStep[kAtuSteps] = {
    {0, 2000},         {1800000, 2000},   {2000000, 4000},   {3500000, 4000},   {4000000, 5000},
    {5330000, 5000},   {5400000, 5000},   {7000000, 5000},   {7300000, 5000},   {10100000, 10000},
    {10150000, 10000}, {14000000, 10000}, {14350000, 10000}, {18000000, 10000}, {18170000, 10000},
    {21000000, 20000}, {21500000, 25000}, {24850000, 25000}, {25000000, 25000}, {28000000, 25000},
    {29700000, 50000}, {50000000, 50000}, {54000000, -1},
};

namespace {
// The last segment, the one before the terminator.
constexpr int kLastSegment = kAtuSteps - 2;

int slotsOf(int seg) {
  return (tabAtuStep[seg + 1].start - tabAtuStep[seg].start) / tabAtuStep[seg].step;
}
}  // namespace

int AtuIdxSearch(int32_t frequency, int32_t* segStart, int32_t* segEnd, int* firstSlot,
                 int* endSlot) {
  int first = 0;
  int seg = 0;
  while (seg < kLastSegment &&
         !(tabAtuStep[seg].start <= frequency && frequency < tabAtuStep[seg + 1].start)) {
    first += slotsOf(seg);
    ++seg;
  }
  const AtuStep& s = tabAtuStep[seg];
  int32_t end = tabAtuStep[seg + 1].start;
  // The nearest step, an exact half step going up (64-bit: the frequency may
  // be anywhere in the signed range, and so may the slot; callers check it).
  int64_t slot = first + (static_cast<int64_t>(frequency) - s.start + s.step / 2) / s.step;
  if (frequency > end) slot += 1;
  if (segStart != nullptr) *segStart = s.start;
  if (segEnd != nullptr) *segEnd = end;
  if (firstSlot != nullptr) *firstSlot = first;
  if (endSlot != nullptr) *endSlot = first + slotsOf(seg);
  return static_cast<int>(slot);
}

int32_t AtuFreqfromIdx(int slot) {
  int first = 0;
  int seg = 0;
  while (seg < kLastSegment && slot >= first + slotsOf(seg)) {
    first += slotsOf(seg);
    ++seg;
  }
  return static_cast<int32_t>(tabAtuStep[seg].start +
                              static_cast<int64_t>(slot - first) * tabAtuStep[seg].step);
}

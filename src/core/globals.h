// Named values outside the record, shared by the meters, the buttons and the
// setup file.
#pragma once

#include <atomic>
#include <cstdint>

// Peak meter: averaging factor, decrement per step, step time, hold time (ms).
inline std::atomic<int32_t> fattoremedia{2};
inline std::atomic<double> PeakDecrement{1.0};
inline std::atomic<int32_t> PeakDecrementTime{1};
inline std::atomic<int32_t> TimerPeakSec{3000};
// Long-press time of the front-panel buttons, seconds.
inline std::atomic<double> TIME_LONG_PRESS{0.5};
// Full-scale values of the needle meters.
inline std::atomic<int32_t> number_ofStep_meter_FWD{60};
inline std::atomic<int32_t> number_ofStep_meter_REFL{60};
inline std::atomic<int32_t> number_ofStep_meter_SWR{60};
inline std::atomic<int32_t> number_ofStep_meter_PW{60};

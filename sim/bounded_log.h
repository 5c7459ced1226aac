// The simulators' records of what they received (the board's exchanges, the
// transceiver's commands, the front-panel controller's command bytes): a
// bench that runs for hours keeps only about the last few of them.
#pragma once

#include <cstddef>
#include <iterator>

namespace sim {

// How many entries each record of the bench keeps, about: nothing reads them
// but the desk and the tests, which look at the latest.
inline constexpr size_t kBenchLogLimit = 1000;

// Keeps about the last `limit` entries of `log` (0: all). Trimmed in steps,
// when twice the limit is reached, so that a long log is not moved at every
// entry.
template <typename Log>
void TrimLog(Log& log, size_t limit) {
  if (limit != 0 && log.size() >= 2 * limit)
    log.erase(log.begin(), std::prev(log.end(), static_cast<std::ptrdiff_t>(limit)));
}

}  // namespace sim

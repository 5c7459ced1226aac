// The operating point: frequency, antenna, attenuator, bypass, bank.
#pragma once

#include <atomic>
#include <cstdint>

// Texts of the attenuator levels 0..3 and of the stand-by (index 4).
inline constexpr const char* AttVectStr[5] = {"0", "2", "3", "5", "StdBy"};

struct OperatingPoint {
  // Frequencies in Hz. Written by the frequency sources (transceiver link,
  // FT-817 link, the board's own measurement) through the display loop.
  std::atomic<int32_t> Frequency{0};
  std::atomic<int32_t> FrequencyPrev{0};
  // 0-based antenna selected, and the antenna the board reports.
  std::atomic<int32_t> antennaIdx{0};
  std::atomic<int32_t> AntennaIn{0};
  // Attenuator level 0..3: wanted, reported by the board, shown.
  std::atomic<uint8_t> attWanted{0};
  std::atomic<uint8_t> attActual{0};
  std::atomic<uint8_t> attShown{0};
  // 1: amplifier bypassed until the board reports otherwise.
  std::atomic<uint8_t> ampBypass{0};
  // 1: the tuner is in bypass.
  std::atomic<uint8_t> TuneBypass{0};
  // -1: no work mode chosen yet.
  std::atomic<int32_t> ModeWorkIdx{0};
  std::atomic<int32_t> NumBanco{0};
  std::atomic<int32_t> MAXbank{0};
  // Row of the current band; 100 = no band, -1 = apply the band again.
  std::atomic<int32_t> bankLoaded{0};
};

// The amplifier is out of the line (commanded, or thrown by its protection).
inline bool isAmpBypassed(const OperatingPoint& op) { return op.ampBypass != 0; }

// The tuner is in bypass: a search is refused.
inline bool isTunerBypassed(const OperatingPoint& op) { return op.TuneBypass != 0; }

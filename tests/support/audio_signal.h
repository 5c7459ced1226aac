// Measures on 16-bit stereo audio for the remote audio tests and the
// latency tool: a tone's frequency and level, silence, gaps, clicks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

// Little-endian 16-bit samples, interleaved.
inline std::vector<int16_t> samplesOf(const std::string& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return s;
}

// One channel (0 left, 1 right) of interleaved stereo.
inline std::vector<int16_t> channel(const std::vector<int16_t>& stereo, int which) {
  std::vector<int16_t> c;
  c.reserve(stereo.size() / 2);
  for (size_t i = static_cast<size_t>(which); i < stereo.size(); i += 2) c.push_back(stereo[i]);
  return c;
}

// The frequency in Hz of a tone at 48 kHz, from its rising zero crossings.
inline double toneHz(const std::vector<int16_t>& mono) {
  int first = -1, last = -1, crossings = 0;
  for (size_t i = 1; i < mono.size(); ++i) {
    if (mono[i - 1] < 0 && mono[i] >= 0) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * 48000.0 / (last - first);
}

inline int peak(const std::vector<int16_t>& s) {
  int p = 0;
  for (int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
  return p;
}

inline double rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// The longest run of samples whose magnitude stays at or below `floor`.
inline size_t longestQuiet(const std::vector<int16_t>& mono, int floor = 0) {
  size_t run = 0, best = 0;
  for (int16_t v : mono) {
    run = std::abs(static_cast<int>(v)) <= floor ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// The index of the first sample above `level` in magnitude, or -1.
inline long firstAbove(const std::vector<int16_t>& s, int level, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i)
    if (std::abs(static_cast<int>(s[i])) > level) return static_cast<long>(i);
  return -1;
}

// `frames` stereo frames of a tone at `hz` and `level`, from frame `start`
// (so that chunk after chunk joins without a break), little-endian bytes.
inline std::string toneBytes(double hz, int level, long start, int frames) {
  std::string out(static_cast<size_t>(frames) * 4, '\0');
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(
        std::lround(level * std::sin(2 * M_PI * hz * static_cast<double>(start + i) / 48000.0)));
    for (int c = 0; c < 2; ++c) {
      out[4 * i + 2 * c] = static_cast<char>(v & 0xff);
      out[4 * i + 2 * c + 1] = static_cast<char>((v >> 8) & 0xff);
    }
  }
  return out;
}

}  // namespace testing_support

// The USB receiver's spectrum: 4096 (or 2048) complex samples windowed,
// transformed, turned into dB levels, centred on the tuned frequency and
// decimated by 2 into the bytes the remote client is sent ("SP" frames).
// Each byte is the level + 192: 0 is -192 dB, 242 is +50 dB.
#pragma once

#include <cstdint>
#include <memory>

struct Works;

// Complex samples per transfer, and the largest transform.
constexpr int kRixFftPoints = 4096;
// Spectrum bytes sent: the wide spectrum (Enable1600 '1') and the usual one.
constexpr int kRixSpectrumWide = 1706;
constexpr int kRixSpectrumNarrow = 854;
// First centred bin of each decimated output.
constexpr int kRixFirstBinWide = 341;
constexpr int kRixFirstBinNarrow = 170;
// The levels a byte holds.
constexpr int kRixLevelMin = -192;
constexpr int kRixLevelMax = 50;

// The work arrays and tables of the transform, built at the first spectrum
// and again whenever Enable1600 changes. Used by the receiver thread only.
struct RixFft {
  bool isFirst = true;
  // The Enable1600 character the tables were built for; neither '0' nor
  // '1' until the first build.
  char oldEnable1600 = '?';
  int points = 0;  // M of the tables: 4096 or 2048
  std::unique_ptr<double[]> fftr, ffti, coeff, co, si;
  // The centred spectrum, and what is sent: N bytes each, so that every
  // 512-byte chunk of the sender reads inside the buffer.
  std::unique_ptr<uint8_t[]> fftout, fftoutdec;
  // Bytes of fftoutdec after the last spectrum (1706 or 854).
  int decimatedLength = 0;
};

// Computes one spectrum from `count` floats (I and Q interleaved; fewer than
// the transform needs are taken as zeros) into fft.fftoutdec, and sends it
// with sendWebSockSerSpectrFrame when a client is logged in. False when the
// arrays cannot be allocated (logged; the caller ends the receiver).
bool fftCalc(Works& works, RixFft& fft, const float* samples, int count);

// The transform alone, for the benchmark and the tests: window, radix-2
// transform, levels, centring and decimation of the current tables, for
// `wide` (Enable1600 '1') or not. Builds the tables when `wide` changed.
bool rixSpectrum(RixFft& fft, bool wide, const float* samples, int count);

#include "links/rix_fft.h"

#include <cmath>
#include <new>
#include <utility>

#include "core/works.h"
#include "platform/platform.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

template <typename T>
bool allocate(std::unique_ptr<T[]>& out, int n, const char* message) {
  // The () zeroes each array; nothrow turns a failed allocation into null, which is logged instead
  // of thrown.
  out.reset(new (std::nothrow) T[n]());
  if (out == nullptr) {
    logError("%s", message);
    return false;
  }
  return true;
}

bool allocateArrays(RixFft& f) {
  const int n = kRixFftPoints;
  // Sized for the largest transform, so a switch to the narrow one reuses the same arrays and
  // fills only their first half.
  return allocate(f.fftr, n, "error allocating fftr buffer") &&
         allocate(f.ffti, n, "error allocating ffti buffer") &&
         allocate(f.fftout, n, "error allocating fftout buffer") &&
         allocate(f.fftoutdec, n, "error allocating fftoutdec buffer") &&
         allocate(f.co, n / 2, "error allocating co buffer") &&
         allocate(f.si, n / 2, "error allocating si buffer") &&
         allocate(f.coeff, n, "error allocating coeff buffer");
}

// The 4-term Blackman-Harris window (its first point stays 0) and the
// twiddle factors e^(-j 2 pi k / M), built by turning (1, 0) step by step.
void buildTables(RixFft& f, int m) {
  f.points = m;
  f.coeff[0] = 0.0;
  for (int i = 1; i < m; ++i) {
    const double x = 2.0 * kPi * i / (m - 1);
    f.coeff[i] =
        0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) - 0.01168 * std::cos(3.0 * x);
  }
  const double step = 2.0 * kPi / m;
  const double c = std::cos(step), s = std::sin(step);
  f.co[0] = 1.0;
  f.si[0] = 0.0;
  // Each step turns the previous factor by -2pi/m, so co[k] is cos(2pi k/m) and si[k] is -sin(2pi
  // k/m); rounding builds up over the steps.
  for (int k = 1; k < m / 2; ++k) {
    f.co[k] = f.co[k - 1] * c + f.si[k - 1] * s;
    f.si[k] = f.si[k - 1] * c - f.co[k - 1] * s;
  }
}

// Radix-2 decimation in frequency, in place, then the bit-reversal
// permutation.
void transform(RixFft& f) {
  const int m = f.points;
  double* re = f.fftr.get();
  double* im = f.ffti.get();
  for (int span = m / 2, groups = 1; span >= 1; span /= 2, groups *= 2) {
    for (int g = 0; g < groups; ++g) {
      const int base = g * 2 * span;
      for (int k = 0; k < span; ++k) {
        const int a = base + k, b = a + span;
        const double dr = re[a] - re[b], di = im[a] - im[b];
        re[a] += re[b];
        im[a] += im[b];
        // At the first stage span is m/2 and groups is 1, so k*groups reaches m/2-1, the last
        // table entry; later stages stride through the same table.
        const double wr = f.co[k * groups], wi = f.si[k * groups];
        re[b] = dr * wr - di * wi;
        im[b] = dr * wi + di * wr;
      }
    }
  }
  // j counts in bit-reversed order: its top set bits are cleared and the first clear bit is set.
  // Swapping only when i<j keeps each pair from being swapped back.
  for (int i = 1, j = 0; i < m; ++i) {
    int bit = m >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
}

// The level of a bin in whole dB, truncated toward zero and kept within
// what a byte holds.
int levelOf(double re, double im) {
  const double db = 20.0 * std::log10(std::sqrt(re * re + im * im));
  if (!(db > kRixLevelMin)) return kRixLevelMin;  // also silence (-inf)
  if (db > kRixLevelMax) return kRixLevelMax;
  return static_cast<int>(db);
}

}  // namespace

bool rixSpectrum(RixFft& f, bool wide, const float* samples, int count) {
  if (f.isFirst) {
    if (!allocateArrays(f)) return false;
    f.isFirst = false;
  }
  const char enable1600 = wide ? '1' : '0';
  const int m = wide ? kRixFftPoints : kRixFftPoints / 2;
  if (enable1600 != f.oldEnable1600) {
    f.oldEnable1600 = enable1600;
    buildTables(f, m);
  }
  for (int i = 0; i < m; ++i) {
    const float iv = 2 * i < count ? samples[2 * i] : 0.0f;
    const float qv = 2 * i + 1 < count ? samples[2 * i + 1] : 0.0f;
    f.fftr[i] = iv * f.coeff[i];
    f.ffti[i] = qv * f.coeff[i];
  }
  transform(f);
  // Magnitudes are scaled by m/2 before the dB conversion; for m=4096 that is 2048.
  const double half = m / 2;
  for (int i = 0; i < m; ++i) {
    const int level = levelOf(f.fftr[i] / half, f.ffti[i] / half);
    // Swaps the halves: bin 0 goes to m/2. With m=4096, bin 10 lands at 2058 and bin 2058 at 10.
    const int at = i < m / 2 ? i + m / 2 : i - m / 2;
    // The offset maps the levels -192..50 onto bytes 0..242.
    f.fftout[at] = static_cast<uint8_t>(level - kRixLevelMin);
  }
  const int first = wide ? kRixFirstBinWide : kRixFirstBinNarrow;
  f.decimatedLength = wide ? kRixSpectrumWide : kRixSpectrumNarrow;
  // For narrow (m=2048) these are bins 170..1876 in steps of 2, and for wide 341..3751, both
  // within m.
  for (int k = 0; k < f.decimatedLength; ++k) f.fftoutdec[k] = f.fftout[first + 2 * k];
  return true;
}

bool fftCalc(Works& w, RixFft& f, const float* samples, int count) {
  if (!rixSpectrum(f, w.setup->Enable1600 == '1', samples, count)) return false;
  if (w.remote.wsConnected != 0)
    w.services.sendWebSockSerSpectrFrame(w, f.fftoutdec.get(), f.decimatedLength);
  return true;
}

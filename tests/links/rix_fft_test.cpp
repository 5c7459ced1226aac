// The USB receiver's spectrum against a plain DFT of the windowed input,
// computed here from the window's own formula.
#include "links/rix_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "support/fresh_works.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Tone {
  int bin;       // cycles per transform (may be negative)
  double level;  // amplitude of the complex exponential
};

// I and Q of `m` samples (the rest of 4096 left silent) holding the tones
// and, when `noise` is set, a little pseudo-random noise.
std::vector<float> samplesOf(int m, const std::vector<Tone>& tones, double noise = 0.0) {
  std::vector<float> s(2 * kRixFftPoints, 0.0f);
  uint32_t seed = 12345;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 8388608.0 - 1.0;
  };
  for (int n = 0; n < m; ++n) {
    std::complex<double> v = {noise * rnd(), noise * rnd()};
    for (const Tone& t : tones) v += std::polar(t.level, 2.0 * kPi * t.bin * n / m);
    s[2 * n] = static_cast<float>(v.real());
    s[2 * n + 1] = static_cast<float>(v.imag());
  }
  return s;
}

// The levels in dB of the DFT of the windowed samples, bin by bin, each
// divided by M/2 as the receiver does.
std::vector<double> referenceDb(int m, const std::vector<float>& s) {
  std::vector<double> w(m, 0.0);
  for (int i = 1; i < m; ++i) {
    const double a = 2.0 * kPi * i / (m - 1);
    w[i] = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
  }
  std::vector<std::complex<double>> turn(m);
  for (int i = 0; i < m; ++i) turn[i] = std::polar(1.0, -2.0 * kPi * i / m);
  std::vector<double> db(m);
  for (int k = 0; k < m; ++k) {
    std::complex<double> sum = 0;
    for (int n = 0; n < m; ++n)
      sum += std::complex<double>(double(s[2 * n]) * w[n], double(s[2 * n + 1]) * w[n]) *
             turn[(static_cast<int64_t>(n) * k) % m];
    db[k] = 20.0 * std::log10(std::abs(sum) / (m / 2));
  }
  return db;
}

// Where bin k of an m-point transform sits in the centred spectrum.
int centred(int k, int m) { return (k + m + m / 2) % m; }

// The byte the receiver should send for a level: truncated toward zero,
// within -192..50, plus 192.
int byteOf(double db) {
  if (!(db > kRixLevelMin)) return 0;
  if (db > kRixLevelMax) return kRixLevelMax - kRixLevelMin;
  return static_cast<int>(db) - kRixLevelMin;
}

class RixFftTest : public ::testing::TestWithParam<bool> {};

TEST_P(RixFftTest, EveryBinMatchesTheReferenceDftWithinOneLevel) {
  const bool wide = GetParam();
  const int m = wide ? 4096 : 2048;
  // A strong carrier, a weak one, one at the lowest negative bin, in noise.
  const std::vector<Tone> tones = {{100, 0.5}, {-333, 0.001}, {-m / 2 + 3, 0.02}};
  std::vector<float> s = samplesOf(m, tones, 1e-6);
  RixFft f;
  ASSERT_TRUE(rixSpectrum(f, wide, s.data(), static_cast<int>(s.size())));
  ASSERT_EQ(f.points, m);
  const std::vector<double> ref = referenceDb(m, s);
  int worst = 0;
  for (int k = 0; k < m; ++k) {
    const int got = f.fftout[centred(k, m)];
    const int want = byteOf(ref[k]);
    worst = std::max(worst, std::abs(got - want));
    ASSERT_LE(std::abs(got - want), 1) << "bin " << k << " reference " << ref[k] << " dB";
  }
  // Each carrier at its centred position, its level within one dB: the
  // coherent gain of the window is 0.35875, so 0.5 full scale reads
  // 20 log10(0.5 * 0.35875 * 2) = -8.9 dB.
  for (const Tone& t : tones) {
    const int at = centred((t.bin + m) % m, m);
    const double expected = 20.0 * std::log10(t.level * 0.35875 * m / (m / 2));
    EXPECT_NEAR(f.fftout[at] + kRixLevelMin, expected, 1.0) << "tone at bin " << t.bin;
    EXPECT_EQ(f.fftout[at], *std::max_element(&f.fftout[at - 4 < 0 ? 0 : at - 4],
                                              &f.fftout[std::min(m, at + 5)]));
  }
  EXPECT_LE(worst, 1);
}

TEST_P(RixFftTest, TheDecimatedOutputTakesEverySecondBinOfTheMiddle) {
  const bool wide = GetParam();
  const int m = wide ? 4096 : 2048;
  const int first = wide ? 341 : 170;
  const int length = wide ? 1706 : 854;
  // A carrier that lands on sent position 100 (centred bin first + 200).
  const int bin = first + 200 - m / 2;
  std::vector<float> s = samplesOf(m, {{bin, 0.1}}, 1e-7);
  RixFft f;
  ASSERT_TRUE(rixSpectrum(f, wide, s.data(), static_cast<int>(s.size())));
  EXPECT_EQ(f.decimatedLength, length);
  for (int k = 0; k < length; ++k) ASSERT_EQ(f.fftoutdec[k], f.fftout[first + 2 * k]) << k;
  EXPECT_EQ(first + 2 * (length - 1), wide ? 3751 : 1876);
  EXPECT_EQ(std::max_element(&f.fftoutdec[0], &f.fftoutdec[length]) - &f.fftoutdec[0], 100);
}

TEST_P(RixFftTest, SilenceIsByteZeroEverywhere) {
  const bool wide = GetParam();
  std::vector<float> s(2 * kRixFftPoints, 0.0f);
  RixFft f;
  ASSERT_TRUE(rixSpectrum(f, wide, s.data(), static_cast<int>(s.size())));
  for (int k = 0; k < f.points; ++k) ASSERT_EQ(f.fftout[k], 0) << k;
  for (int k = 0; k < f.decimatedLength; ++k) ASSERT_EQ(f.fftoutdec[k], 0) << k;
}

INSTANTIATE_TEST_SUITE_P(NarrowAndWide, RixFftTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Wide" : "Narrow"; });

TEST(RixFft, LevelsAreClampedToWhatAByteHolds) {
  // A carrier far above full scale reads +50 dB (byte 242), not a wrapped
  // byte; the bins beside it keep their own levels.
  std::vector<float> s = samplesOf(2048, {{10, 1e4}});
  RixFft f;
  ASSERT_TRUE(rixSpectrum(f, false, s.data(), static_cast<int>(s.size())));
  EXPECT_EQ(f.fftout[centred(10, 2048)], 242);
  EXPECT_LT(f.fftout[centred(500, 2048)], 242);
}

TEST(RixFft, AChangeOfEnable1600RebuildsTheTablesBeforeTheNextTransform) {
  std::vector<float> s = samplesOf(4096, {{-200, 0.3}, {700, 0.01}}, 1e-6);
  RixFft fresh;
  ASSERT_TRUE(rixSpectrum(fresh, false, s.data(), static_cast<int>(s.size())));
  RixFft f;
  ASSERT_TRUE(rixSpectrum(f, true, s.data(), static_cast<int>(s.size())));
  EXPECT_EQ(f.points, 4096);
  // Narrow after wide: the 2048-point tables, the same bytes as a receiver
  // that never ran wide.
  ASSERT_TRUE(rixSpectrum(f, false, s.data(), static_cast<int>(s.size())));
  EXPECT_EQ(f.points, 2048);
  EXPECT_EQ(f.oldEnable1600, '0');
  ASSERT_EQ(f.decimatedLength, fresh.decimatedLength);
  for (int k = 0; k < 2048; ++k) ASSERT_EQ(f.fftout[k], fresh.fftout[k]) << k;
}

TEST(RixFft, FewerSamplesThanTheTransformTakesCountAsSilence) {
  std::vector<float> s = samplesOf(2048, {{50, 0.2}});
  RixFft whole, part;
  ASSERT_TRUE(rixSpectrum(whole, false, s.data(), 4096));
  std::vector<float> cut(s.begin(), s.begin() + 2000);
  std::vector<float> padded = cut;
  padded.resize(4096, 0.0f);
  RixFft reference;
  ASSERT_TRUE(rixSpectrum(reference, false, padded.data(), 4096));
  ASSERT_TRUE(rixSpectrum(part, false, cut.data(), 2000));
  for (int k = 0; k < 2048; ++k) ASSERT_EQ(part.fftout[k], reference.fftout[k]) << k;
}

// fftCalc sends the decimated bytes, only while a client is logged in.
struct Sent {
  static inline int calls = 0;
  static inline int length = 0;
  static inline const uint8_t* data = nullptr;
};

TEST(RixFftSend, SendsTheSpectrumOnlyToALoggedInClient) {
  testing_support::FreshWorks fx;
  Works& w = fx.w;
  w.services.sendWebSockSerSpectrFrame = [](Works&, const uint8_t* data, int count) {
    ++Sent::calls;
    Sent::length = count;
    Sent::data = data;
  };
  std::vector<float> s = samplesOf(4096, {{0, 0.1}});
  RixFft f;
  Sent::calls = 0;
  w.setup->Enable1600 = '1';
  w.remote.wsConnected = 0;
  ASSERT_TRUE(fftCalc(w, f, s.data(), static_cast<int>(s.size())));
  EXPECT_EQ(Sent::calls, 0);
  w.remote.wsConnected = 1;
  ASSERT_TRUE(fftCalc(w, f, s.data(), static_cast<int>(s.size())));
  ASSERT_EQ(Sent::calls, 1);
  EXPECT_EQ(Sent::length, 1706);
  EXPECT_EQ(Sent::data, f.fftoutdec.get());
  // The carrier at the tuned frequency sits in the middle of what is sent:
  // the wide output takes the odd bins, so it falls between 853 and 854.
  const auto peak = std::max_element(Sent::data, Sent::data + 1706) - Sent::data;
  EXPECT_TRUE(peak == 853 || peak == 854) << peak;
  w.setup->Enable1600 = '0';
  ASSERT_TRUE(fftCalc(w, f, s.data(), static_cast<int>(s.size())));
  EXPECT_EQ(Sent::length, 854);
  EXPECT_EQ(std::max_element(Sent::data, Sent::data + 854) - Sent::data, (1024 - 170) / 2);
}

}  // namespace

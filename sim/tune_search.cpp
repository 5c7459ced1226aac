#include "tune_search.h"

#include <cmath>
#include <vector>

namespace sim {
namespace {

constexpr uint32_t kSteps = 512;
// Stands in for an infinite admittance or impedance (a short or an open).
constexpr double kHuge = 1e12;

std::complex<double> safeInverse(std::complex<double> v) {
  return std::abs(v) < 1.0 / kHuge ? std::complex<double>(kHuge, 0.0) : 1.0 / v;
}

// The running best as |gamma|^2 = num / den, compared without dividing.
struct Best {
  double num = 1.0, den = 1.0;
  TunerSetting setting;
  void offer(double n, double d, Arrangement a, uint32_t l, uint32_t c) {
    if (n * den < num * d) {
      num = n;
      den = d;
      setting = {a, c, l};
    }
  }
};

}  // namespace

BestMatch findBestMatch(const TunerNetwork& network, double hz, Impedance load) {
  // Bank values at this frequency, normalised to 50 ohm.
  std::vector<double> zlRe(kSteps), zlIm(kSteps), ycRe(kSteps), ycIm(kSteps);
  for (uint32_t k = 0; k < kSteps; ++k) {
    Impedance z = network.seriesImpedance(k, hz) / kReferenceOhms;
    Admittance y = network.shuntAdmittance(k, hz) * kReferenceOhms;
    zlRe[k] = z.real();
    zlIm[k] = z.imag();
    ycRe[k] = y.real();
    ycIm[k] = y.imag();
  }
  Impedance zLoad = load / kReferenceOhms;

  Best best;
  {
    std::complex<double> g = (zLoad - 1.0) / (zLoad + 1.0);
    best.num = std::norm(g);  // bypass, the starting point
    best.den = 1.0;
    if (!std::isfinite(best.num)) best.num = 1.0;
  }

  // CL: y = yC + 1 / (zLoad + zL); gamma = (1 - y) / (1 + y).
  for (uint32_t l = 0; l < kSteps; ++l) {
    Admittance yb = safeInverse(zLoad + Impedance(zlRe[l], zlIm[l]));
    for (uint32_t c = 0; c < kSteps; ++c) {
      double yr = yb.real() + ycRe[c], yi = yb.imag() + ycIm[c];
      double n = (1.0 - yr) * (1.0 - yr) + yi * yi;
      double d = (1.0 + yr) * (1.0 + yr) + yi * yi;
      best.offer(n, d, Arrangement::CL, l, c);
    }
  }
  // LC: z = zL + 1 / (1 / zLoad + yC); gamma = (z - 1) / (z + 1).
  std::vector<double> znRe(kSteps), znIm(kSteps);
  Admittance yLoad = safeInverse(zLoad);
  for (uint32_t c = 0; c < kSteps; ++c) {
    Impedance zn = safeInverse(yLoad + Admittance(ycRe[c], ycIm[c]));
    znRe[c] = zn.real();
    znIm[c] = zn.imag();
  }
  for (uint32_t l = 0; l < kSteps; ++l) {
    for (uint32_t c = 0; c < kSteps; ++c) {
      double zr = zlRe[l] + znRe[c], zi = zlIm[l] + znIm[c];
      double n = (zr - 1.0) * (zr - 1.0) + zi * zi;
      double d = (zr + 1.0) * (zr + 1.0) + zi * zi;
      best.offer(n, d, Arrangement::LC, l, c);
    }
  }

  BestMatch result;
  result.setting = best.setting;
  result.tuneValue = tuneValueFromSetting(best.setting);
  result.match = network.evaluate(best.setting, hz, load);
  return result;
}

}  // namespace sim

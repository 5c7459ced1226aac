/*
 * Converts between SWR and reflection magnitude, rho = (swr - 1) / (swr + 1). SWR 3 gives 0.5;
 * out-of-range and NaN input map to the bounds.
 */
#include "board/load_model.h"

#include <cmath>

namespace sim {

double ReflectionFromSwr(double swr) {
  if (!(swr > 1.0)) return 0.0;
  if (std::isinf(swr)) return 1.0;
  return (swr - 1.0) / (swr + 1.0);
}

double SwrFromReflection(double rho) {
  if (!(rho > 0.0)) return 1.0;
  if (rho >= 1.0) return INFINITY;
  return (1.0 + rho) / (1.0 - rho);
}

}  // namespace sim

// Where the needles of the operating screen point: the pivot, the tip of a
// needle for a value on a scale of N steps, and the SWR scale positions.
// The display loop draws its needles with the same arithmetic, so ticks
// placed here lie under the needle for the value they name.
#pragma once

#include <cmath>
#include <utility>

namespace artwork {

constexpr double kPivotY = 260;
constexpr double kLeftPivotX = 210;
constexpr double kRightPivotX = 590;

// Needle angle from the vertical, positive to the left.
inline double NeedleAngle(double v, double n) { return (0.24 - (v * 0.48) / n) * 3.141692653; }

// The tip of the needle at angle a for the pivot at x cx.
inline std::pair<double, double> NeedleTip(double cx, double a) {
  const double c = 1.5708463265;
  return {cx - 200 * std::sin(a) + 15 * std::cos(a + c),
          kPivotY - 200 * std::cos(a) + 15 * std::sin(a + c)};
}

// SWR to scale position (0 to 60), by straight lines between the points of
// the SWR meter's table.
inline double SwrPosition(double s) {
  static const double table[][2] = {{1.0, 0},  {1.5, 11}, {2.0, 20},  {3.0, 30},
                                    {4.0, 36}, {5.0, 40}, {6.0, 43},  {7.0, 45},
                                    {8.0, 47}, {9.0, 48}, {10.0, 50}, {100.0, 60}};
  if (s < table[0][0]) return 0;
  if (s >= 100.0) return 60;
  for (int i = 0; i < 11; ++i)
    if (s < table[i + 1][0])
      return table[i][1] +
             (table[i + 1][1] - table[i][1]) * (s - table[i][0]) / (table[i + 1][0] - table[i][0]);
  return 60;
}

}  // namespace artwork

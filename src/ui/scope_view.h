// The spectrum views of the main screen (views 4 and 5): a graticule in dB
// against kHz from the operating frequency, the transceiver's spectrum
// trace over it, and the frequency above it.
#pragma once

#include <cstddef>
#include <cstdint>

struct Works;

// The graticule's geometry for the current division counts.
struct SpectrumGrid {
  static constexpr int SchermoWidth = 800;
  static constexpr int SchermoHeight = 280;
  static constexpr int borderLeft = 70;
  static constexpr int borderRight = 40;
  static constexpr int borderTop = 60;
  static constexpr int borderBottom = 50;
  int divX = 16;
  int divY = 10;
  int r_x = 43;
  int r_y = 17;
  int bound_left = 70;
  int bound_right = 758;
  int b_top = 60;
  int b_bottom = 230;
  int xRangeStart = 0;
  int xRangeEnd = 854;
};

struct PlotPoint {
  float x;
  float y;
};

// A label of the graticule: font slot, position and text.
struct GridLabel {
  int slot;
  int x;
  int y;
  char text[12];
};
// The most labels a graticule has: "dBm", divY + 1 levels, divX + 1 offsets.
constexpr int kGridLabelsMax = 1 + 65 + 65;

// The labels of the graticule: "dBm", the levels from the top line down and
// the kHz offsets from the left; returns how many.
int GridLabels(const Works& works, const SpectrumGrid& grid, GridLabel* out);

// The whole view of 16 divisions over 160000 Hz (start-up).
void InitGrid(Works& works);
// The geometry for the division counts and columns of the view now set.
SpectrumGrid CurrentGrid(const Works& works);
// Screen point of a trace column at `level` dB on the scale bottom..top;
// y is held between the top and the bottom line.
PlotPoint CalculatePoint(const SpectrumGrid& grid, float bottom, float top, float column,
                         float level);
// The frequency text: "%.00fHz", "%.03fkHz" or "%.03fMHz"; empty for 0 Hz
// or less.
void FormatFrequency(int32_t hertz, char* out, size_t size);
// Graticule, labels, trace and frequency; nothing while an overlay is open.
// The drawing lock must be held.
void DrawGrid(Works& works);
// The operating frequency above the meters or the graticule.
void DrawFreq(Works& works);
